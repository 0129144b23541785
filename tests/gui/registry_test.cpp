// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/registry.h"

#include <cstddef>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <QString>

#include "support/gui_helpers.h"  // prints QString as text; every test file must agree on it

namespace tarvelo::registry {
namespace {

using Ids = std::vector<std::string>;

// One row of the tables below: the text as a user would type it and the ids that must come back.
// The order of the ids counts, because the lists are compared as vectors.
struct QueryCase {
    const char* typed;  // UTF-8
    Ids shown;          // in catalogue order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// QueryCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const QueryCase& c, std::ostream* out) {
    *out << '"' << c.typed << '"';
}

// Runs the same three steps for each row of the catalogue: clean the typed text with query_from,
// build the row's text with search_text, compare the two with matches_query. Ids are appended
// while walking UTILITIES, so the result comes out in catalogue order with no sorting.
Ids shown_for(const char* typed) {
    // The literals hold UTF-8, so "rápida" must be decoded as such before it is compared; read as
    // Latin-1, its "á" would become two characters.
    const QString query = query_from(QString::fromUtf8(typed));
    Ids shown;
    for (const UtilityEntry& entry : UTILITIES) {
        if (matches_query(search_text(entry), query)) {
            shown.emplace_back(entry.id);
        }
    }
    return shown;
}

// Returns a reference into UTILITIES, not a copy. An unknown id throws, so a renamed row shows up
// as a failed test with a message instead of a bad reference.
const UtilityEntry& entry_with_id(std::string_view id) {
    for (const UtilityEntry& entry : UTILITIES) {
        if (entry.id == id) {
            return entry;
        }
    }
    throw std::logic_error("no such entry");
}

class QueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryTest, ShowsTheEntriesWhoseSearchTextHoldsTheQueryInCatalogueOrder) {
    // Vector equality catches a missing card, an extra card and a wrong order alike.
    EXPECT_EQ(shown_for(GetParam().typed), GetParam().shown) << GetParam().typed;
}

// Every row of the catalogue, in order.
const Ids every_card{"trash", "downloads", "phototowebp"};
// The lists from here on name the expected results of the tables. An id changed in the catalogue
// has to be changed here too, and in the rows of EachRowHoldsItsNameAndItsKeywordsFromFirstToLast.
const Ids trash_and_downloads{"trash", "downloads"};
const Ids trash{"trash"};
const Ids downloads{"downloads"};
const Ids converter{"phototowebp"};
const Ids none{};

// Spaces and tabs alone must count as no query, and no query shows the whole catalogue.
INSTANTIATE_TEST_SUITE_P(EmptyOrBlank, QueryTest,
                         ::testing::Values(QueryCase{"", every_card}, QueryCase{"   ", every_card},
                                           QueryCase{" \t ", every_card}));

INSTANTIATE_TEST_SUITE_P(CaseDoesNotCount, QueryTest,
                         ::testing::Values(QueryCase{"Papelera", trash}, QueryCase{"PAPELERA", trash},
                                           QueryCase{"vaciar", trash}, QueryCase{"VaCiAr", trash},
                                           QueryCase{"VACIAR", trash}, QueryCase{"trash", trash},
                                           QueryCase{"TRASH", trash}, QueryCase{"DESCARGAS", downloads}));

// Case is folded but accents are kept. "RÁPIDA" becomes "rápida" and is found in the keyword
// "limpieza rápida", while "rapida" is a different text and finds nothing.
INSTANTIATE_TEST_SUITE_P(AccentsCount, QueryTest,
                         ::testing::Values(QueryCase{"rápida", trash}, QueryCase{"RÁPIDA", trash},
                                           QueryCase{"rapida", none}, QueryCase{"automática", downloads},
                                           QueryCase{"automatica", none}));

// The name and the keywords are searched as one joined text, so a query may run over the seam
// between two of them: "rgas desc" takes the end of the name "descargas" and the start of the
// first keyword "descargas". It cannot run from one row into another, hence no result for
// "papelera descargas".
INSTANTIATE_TEST_SUITE_P(AcrossTheSpaceBetweenNeighbours, QueryTest,
                         ::testing::Values(QueryCase{"vaciar limpiar", trash}, QueryCase{"papelera papelera", trash},
                                           QueryCase{"papelera papelera basura", trash},
                                           QueryCase{"descargas descargados", downloads},
                                           QueryCase{"rgas desc", downloads}, QueryCase{"papelera descargas", none}));

// The joined text has single spaces, so two spaces inside a query can match nothing. Spaces inside
// the query are therefore not collapsed, unlike those around it.
INSTANTIATE_TEST_SUITE_P(InnerSpacesMustMatch, QueryTest,
                         ::testing::Values(QueryCase{"limpiar descargas", downloads},
                                           QueryCase{"limpiar  descargas", none}, QueryCase{"recycle bin", trash},
                                           QueryCase{"recycle  bin", none}));

// Only the ends are trimmed: " limpiar descargas " turns into "limpiar descargas" and keeps its
// inner space.
INSTANTIATE_TEST_SUITE_P(SurroundingSpacesDoNotCount, QueryTest,
                         ::testing::Values(QueryCase{"  papelera  ", trash}, QueryCase{"\tdescargas ", downloads},
                                           QueryCase{" limpiar descargas ", downloads}));

// A match may start and stop in the middle of a word: "pida" lies in "rápida" and "cargad" in
// "descargados".
INSTANTIATE_TEST_SUITE_P(InsideAKeyword, QueryTest,
                         ::testing::Values(QueryCase{"bin", trash}, QueryCase{"ecycl", trash}, QueryCase{"pida", trash},
                                           QueryCase{"cargad", downloads}));

// These words stand in the texts of two or three rows, so the cases also pin the order of the
// result, not just its contents.
INSTANTIATE_TEST_SUITE_P(SeveralMatchesKeepCatalogueOrder, QueryTest,
                         ::testing::Values(QueryCase{"espacio", every_card}, QueryCase{"limpiar", trash_and_downloads},
                                           QueryCase{"clean", trash_and_downloads},
                                           QueryCase{"archivos", trash_and_downloads},
                                           QueryCase{"borrar", trash_and_downloads},
                                           QueryCase{"limpieza", trash_and_downloads}));

// The query has to lie inside the row's text, not the other way round: "papeleras" is one letter
// longer than "papelera" and finds nothing.
INSTANTIATE_TEST_SUITE_P(NoMatch, QueryTest, ::testing::Values(QueryCase{"zzz", none}, QueryCase{"papeleras", none}));

// "webp jpg" joins the end of the name "Convertir imágenes a WebP" to the first keyword "jpg".
// "imagenes" is found although accents count, so the row must keep a spelling without the accent
// among its keywords. "peso reducir" fails because the words have to stand side by side in the
// order typed.
INSTANTIATE_TEST_SUITE_P(ConverterTexts, QueryTest,
                         ::testing::Values(QueryCase{"WEBP", converter}, QueryCase{"webp", converter},
                                           QueryCase{"  webp  ", converter}, QueryCase{"webp jpg", converter},
                                           QueryCase{"foto", converter}, QueryCase{"imágenes", converter},
                                           QueryCase{"imagenes", converter}, QueryCase{"web images", converter},
                                           QueryCase{"peso reducir", none}));

// Pins the whole list of ids, so adding, removing or moving a row fails here until every_card is
// changed as well.
TEST(CatalogueTest, ListsTheUtilitiesInWindowOrder) {
    Ids ids;
    for (const UtilityEntry& entry : UTILITIES) {
        ids.emplace_back(entry.id);
    }
    EXPECT_EQ(ids, every_card);
}

// The rows' words are checked through the queries above; here, that each row keeps its name and all of its
// keywords, from the first to the last.
TEST(CatalogueTest, EachRowHoldsItsNameAndItsKeywordsFromFirstToLast) {
    struct Row {
        const char* id;
        const char* name;
        // The exact number of keywords. Together with the first and last words it shows a list
        // that was cut or extended, without repeating all its words here.
        std::size_t keywords;
        const char* first;
        const char* last;
    };
    const Row rows[] = {
        {"trash", "Papelera", 17, "papelera", "limpieza rápida"},
        {"downloads", "Descargas", 16, "descargas", "limpieza automática"},
        {"phototowebp", "Convertir imágenes a WebP", 34, "jpg", "web images"},
    };
    for (const Row& row : rows) {
        // Adds the id to any failure below, since the same checks run for each row.
        SCOPED_TRACE(row.id);
        const UtilityEntry& entry = entry_with_id(row.id);
        EXPECT_EQ(entry.name, std::string_view(row.name));
        // Fatal on purpose: the next two checks read the first and last keyword, which needs a
        // list that is not empty. A wrong count ends the whole test, so the rows after it go
        // unchecked.
        ASSERT_EQ(std::size(entry.keywords), row.keywords);
        EXPECT_EQ(*std::begin(entry.keywords), std::string_view(row.first));
        // std::end points past the last keyword, so one step back gives the last. Wrapping the
        // expected text in a string_view makes the comparison go by characters rather than by
        // pointer.
        EXPECT_EQ(*std::prev(std::end(entry.keywords)), std::string_view(row.last));
    }
}

TEST(SearchText, IsTheNameAndKeywordsJoinedBySingleSpacesInLowerCase) {
    const QString trash_text = search_text(entry_with_id("trash"));
    // The first "papelera" is the name and the second is the first keyword. The space that ends
    // the expected prefix, like the one that begins the suffix below, proves that the neighbouring
    // word is set apart.
    EXPECT_TRUE(trash_text.startsWith(QStringLiteral("papelera papelera basura borrar ")));
    EXPECT_TRUE(trash_text.endsWith(QStringLiteral(" liberar espacio espacio limpieza rápida")));
    const QString downloads_text = search_text(entry_with_id("downloads"));
    EXPECT_TRUE(downloads_text.startsWith(QStringLiteral("descargas descargas descargados limpiar descargas ")));
    EXPECT_TRUE(downloads_text.endsWith(QStringLiteral(" mantenimiento limpieza automática")));
    // These two rules hold for every row. Text that is already in lower case does not change when
    // lowered again, and a double space would make a query typed with one space miss.
    for (const UtilityEntry& entry : UTILITIES) {
        const QString text = search_text(entry);
        EXPECT_EQ(text, text.toLower());
        EXPECT_FALSE(text.contains(QStringLiteral("  ")));
    }
}

TEST(SearchText, LowerCasesBeyondAscii) {
    // Folding has to cover letters outside ASCII, here Á and Ñ. The outer spaces go and the one
    // between the words stays.
    EXPECT_EQ(query_from(QStringLiteral("  ÁRBOL Ñandú ")), QStringLiteral("árbol ñandú"));
}

}  // namespace
}  // namespace tarvelo::registry
