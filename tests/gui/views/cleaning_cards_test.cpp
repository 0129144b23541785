// What the two cleaning cards share: the hand-off of their deletion to a worker thread.
#include <filesystem>
#include <ostream>
#include <system_error>

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/controllers/downloads_controller.h"
#include "app/gui/card_worker_p.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "app/gui/views/downloads_view.h"
#include "app/gui/views/trash_view.h"
#include "support/card_under_test.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using downloads_controller::DOWNLOADS_PATH;
using test_support::flush_deletions;
using test_support::message_of;
using test_support::wait_until;

enum class Card { trash, downloads };

struct CleaningCard {
    const char* name;
    Card card;
    const char* idle_text;
    const char* error_message;
};

void PrintTo(const CleaningCard& c, std::ostream* out) {
    *out << c.name;
}

class CleaningCardTest : public test_support::CardUnderTestWithParam<CleaningCard> {
protected:
    void TearDown() override {
        card_worker::_use_thread_start({});
        CardUnderTestWithParam::TearDown();
    }

    // Builds the card with one old entry to delete, and answers where that entry lies.
    fs::path build_with_one_old_entry() {
        if (GetParam().card == Card::trash) {
            trashed("a.txt");
            build<TrashView>();
            return trash_folder / "files/a.txt";
        }
        old_file("old.bin");
        build<DownloadsView>();
        return DOWNLOADS_PATH / "old.bin";
    }
    // Starts the deletion from the card's own button and its confirmation.
    void start_deletion() const {
        ConfirmationDialog* dialog = confirm();
        ASSERT_NE(dialog, nullptr);
        click(dialog, QStringLiteral("action_button"));
    }
};

TEST_P(CleaningCardTest, AThreadThatCannotStartBringsTheButtonBackAndShowsTheError) {
    card_worker::_use_thread_start([](const std::function<void()>& /*body*/) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const fs::path entry = build_with_one_old_entry();
    const QString status_before = status()->text();

    ASSERT_NO_FATAL_FAILURE(start_deletion());
    flush_deletions();
    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QString::fromUtf8(GetParam().idle_text));
    auto* error = open_dialog<InfoDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(message_of(error), QString::fromUtf8(GetParam().error_message));
    EXPECT_TRUE(error->isModal());
    EXPECT_EQ(status()->text(), status_before);
    EXPECT_TRUE(fs::exists(entry));

    // Once the system gives threads again, the same card deletes as usual.
    card_worker::_use_thread_start({});
    click(error, QStringLiteral("accept_button"));
    flush_deletions();
    ASSERT_NO_FATAL_FAILURE(start_deletion());
    EXPECT_TRUE(wait_until([&] { return button()->isEnabled(); }));
    EXPECT_FALSE(fs::exists(entry));
}

TEST_P(CleaningCardTest, FinishArrivingAfterTheCardIsGoneIsDropped) {
    const fs::path entry = build_with_one_old_entry();
    ASSERT_NO_FATAL_FAILURE(start_deletion());
    holder.reset();
    EXPECT_TRUE(wait_until([&] { return !fs::exists(entry); }));
    QTest::qWait(50);  // the posted finish runs against a card that no longer exists
}

INSTANTIATE_TEST_SUITE_P(BothCards, CleaningCardTest,
                         ::testing::Values(CleaningCard{"Trash", Card::trash, "Vaciar papelera",
                                                        "No se pudo consultar el estado de la papelera."},
                                           CleaningCard{"Downloads", Card::downloads, "Limpiar descargas",
                                                        "No se pudo consultar el estado de la carpeta Descargas."}),
                         [](const ::testing::TestParamInfo<CleaningCard>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarvelo
