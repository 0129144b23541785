// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/skipped_details.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QStringList>

namespace tarvelo::skipped_details {
namespace {

namespace fs = std::filesystem;
using phototowebp::PhotoToWebPResult;
using phototowebp::SkipReason;

// Groups come in one order whatever the order of the run, each under its heading, a blank line between them.
TEST(SkippedDetailsTest, GroupsThePathsUnderWhyInAFixedOrder) {
    PhotoToWebPResult result;
    result.skipped = {"b.jpg", "a.png", "c.tiff", "d.png", "e.jpg"};
    result.skip_reasons = {SkipReason::changed, SkipReason::damaged, SkipReason::several_pictures, SkipReason::damaged,
                           SkipReason::attributes};
    const QStringList lines = text(result).split(QLatin1Char('\n'));
    const QStringList expected{
        QStringLiteral("Dañadas o incompletas:"),
        QStringLiteral("  a.png"),
        QStringLiteral("  d.png"),
        QString(),
        QStringLiteral("Se conservan porque contienen varias imágenes y solo se convirtió la primera:"),
        QStringLiteral("  c.tiff"),
        QString(),
        QStringLiteral(
            "Se convirtieron y se conservan porque sus atributos de archivo no pudieron pasar a su archivo WebP:"),
        QStringLiteral("  e.jpg"),
        QString(),
        QStringLiteral("Se conservan porque cambiaron durante la conversión:"),
        QStringLiteral("  b.jpg"),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(text(PhotoToWebPResult{}), QString());
}

TEST(SkippedDetailsTest, ListsAtMostTheLimitAndCountsTheRest) {
    PhotoToWebPResult result;
    for (int i = 0; i < LINE_LIMIT + 5; ++i) {
        result.skipped.emplace_back("foto" + std::to_string(i) + ".jpg");
        result.skip_reasons.push_back(i % 2 == 0 ? SkipReason::damaged : SkipReason::not_deleted);
    }
    const QStringList lines = text(result).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.filter(QStringLiteral("  foto")).size(), LINE_LIMIT);
    // Three full stops: the ellipsis character is the search box's alone.
    EXPECT_EQ(lines.last(), QStringLiteral("... y 5 más"));
}

// A heading is read as one sentence that the list completes: its only colon is its last character.
TEST(SkippedDetailsTest, EveryHeadingEndsInItsOnlyColon) {
    for (int reason = 0; reason <= static_cast<int>(SkipReason::not_written); ++reason) {
        PhotoToWebPResult result;
        result.skipped = {"foto.jpg"};
        result.skip_reasons = {static_cast<SkipReason>(reason)};
        const QString heading = text(result).split(QLatin1Char('\n')).constFirst();
        SCOPED_TRACE(heading.toStdString());
        EXPECT_EQ(heading.count(QLatin1Char(':')), 1);
        EXPECT_TRUE(heading.endsWith(QLatin1Char(':')));
    }
}

// A file skipped for its name alone is told so, with the extensions that are taken, not that it is no picture.
TEST(SkippedDetailsTest, ASourceOfAnotherExtensionIsToldWhichAreAdmitted) {
    PhotoToWebPResult result;
    result.skipped = {"escaneo.tif", "viaje.jpg"};
    result.skip_reasons = {SkipReason::extension, SkipReason::not_a_picture};
    EXPECT_EQ(text(result), QStringLiteral("No son imágenes en un formato compatible:\n  viaje.jpg\n\n"
                                           "Su extensión no es una de las admitidas (.bmp, .gif, .jpeg, .jpg, .png, "
                                           ".tiff):\n  escaneo.tif"));
}

}  // namespace
}  // namespace tarvelo::skipped_details
