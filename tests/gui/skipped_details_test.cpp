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
        QStringLiteral("Contienen varias imágenes: se convirtió la primera y se conservan:"),
        QStringLiteral("  c.tiff"),
        QString(),
        QStringLiteral("Sus atributos de archivo no pudieron pasar a su archivo WebP: se convirtieron y se conservan:"),
        QStringLiteral("  e.jpg"),
        QString(),
        QStringLiteral("Cambiaron durante la conversión: se conservan:"),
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
    EXPECT_EQ(lines.last(), QStringLiteral("… y 5 más"));
}

}  // namespace
}  // namespace tarvelo::skipped_details
