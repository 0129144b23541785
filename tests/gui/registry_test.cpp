#include "app/gui/registry.h"

#include <ostream>
#include <set>
#include <string>

#include <QString>
#include <gtest/gtest.h>

#include "gui/gui_test_helpers.h"  // prints QString as text; every test file must agree on it

namespace tarvelo::registry {
namespace {

struct QueryCase {
    const char* typed;  // UTF-8
    std::set<std::string> shown;
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

std::set<std::string> shown_for(const char* typed) {
    const QString query = query_from(QString::fromUtf8(typed));
    std::set<std::string> shown;
    for (const UtilityEntry& entry : UTILITIES) {
        if (matches_query(search_text(entry), query)) {
            shown.emplace(entry.id);
        }
    }
    return shown;
}

class QueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryTest, ShowsTheEntriesWhoseSearchTextHoldsTheQuery) {
    EXPECT_EQ(shown_for(GetParam().typed), GetParam().shown) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, QueryTest,
    ::testing::Values(QueryCase{"", {"downloads", "phototowebp"}}, QueryCase{"   ", {"downloads", "phototowebp"}},
                      QueryCase{"descargas", {"downloads"}}, QueryCase{"DESCARGAS", {"downloads"}},
                      QueryCase{"limpiar descargas", {"downloads"}}, QueryCase{"limpiar  descargas", {}},
                      QueryCase{"  descargas\t", {"downloads"}}, QueryCase{"automática", {"downloads"}},
                      QueryCase{"automatica", {}}, QueryCase{"descargas descargados", {"downloads"}},
                      QueryCase{"rgas desc", {"downloads"}}, QueryCase{"zzz", {}}));

INSTANTIATE_TEST_SUITE_P(
    Converter, QueryTest,
    ::testing::Values(QueryCase{"webp", {"phototowebp"}}, QueryCase{"WEBP", {"phototowebp"}},
                      QueryCase{"  webp ", {"phototowebp"}}, QueryCase{"foto", {"phototowebp"}},
                      QueryCase{"imágenes", {"phototowebp"}}, QueryCase{"imagenes", {"phototowebp"}},
                      QueryCase{"webp jpg", {"phototowebp"}}, QueryCase{"web images", {"phototowebp"}},
                      QueryCase{"espacio", {"downloads", "phototowebp"}},
                      QueryCase{"archivos", {"downloads"}}, QueryCase{"peso reducir", {}}));

TEST(SearchText, OfTheConverterHoldsItsNameAndThirtyFourKeywordsInOrder) {
    const UtilityEntry& converter = UTILITIES.back();
    EXPECT_EQ(converter.id, "phototowebp");
    EXPECT_EQ(converter.keywords.size(), 34u);
    EXPECT_EQ(search_text(converter),
              QStringLiteral("convertir imágenes a webp jpg jpeg png bmp tiff gif webp imagen imagenes foto fotos "
                             "convertir conversion formato cambiar formato exportar optimizar comprimir web pagina web "
                             "portfolio subir imagen optimizar imagen reducir peso ahorrar espacio image images photo "
                             "photos convert converter compress optimize web images"));
}

TEST(SearchText, IsTheNameAndKeywordsJoinedBySingleSpacesInLowerCase) {
    const QString text = search_text(UTILITIES.front());
    EXPECT_TRUE(text.startsWith(QStringLiteral("descargas descargas descargados limpiar descargas ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" mantenimiento limpieza automática")));
    EXPECT_EQ(text, text.toLower());
}

TEST(SearchText, LowerCasesBeyondAscii) {
    EXPECT_EQ(query_from(QStringLiteral("  ÁRBOL Ñandú ")), QStringLiteral("árbol ñandú"));
}

}  // namespace
}  // namespace tarvelo::registry
