// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/decoder_messages.h"

#include <atomic>
#include <cstdarg>
#include <string_view>

#include <QtGlobal>

#ifdef TARVELO_ROUTE_LIBTIFF
#include <tiffio.h>
#endif

namespace tarvelo::decoder_messages {
namespace {

std::atomic<QtMessageHandler> earlier_handler{nullptr};
std::atomic<bool> tiff_failed{false};
std::atomic<bool> icc_refused{false};

// Qt's own handler, the one that prints to the console: Qt answers it as the earlier handler when the
// program installed none.
QtMessageHandler console_handler() {
    static const QtMessageHandler handler = [] {
        const QtMessageHandler current = qInstallMessageHandler(nullptr);
        return qInstallMessageHandler(current);
    }();
    return handler;
}

// Qt's reader of colour profiles speaks only of a profile that it cannot read.
bool from_the_profile_reader(const char* category) {
    return std::string_view(category != nullptr ? category : "").starts_with("qt.gui.icc");
}

bool from_a_decoder(const char* category) {
    const std::string_view name = category != nullptr ? category : "";
    return name.starts_with("qt.gui.imageio") || name.starts_with("qt.imageformats") ||
           from_the_profile_reader(category);
}

void route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Between ours being installed and the earlier one being stored, a message goes to the console as before.
    const QtMessageHandler stored = earlier_handler.load();
    const QtMessageHandler next = stored != nullptr ? stored : console_handler();
    if (from_the_profile_reader(context.category)) {
        icc_refused = true;
    }
    if (type != QtFatalMsg && from_a_decoder(context.category) && next == console_handler()) {
        return;
    }
    next(type, context, message);
}

#ifdef TARVELO_ROUTE_LIBTIFF
void tiff_error(const char* /*module*/, const char* /*format*/, va_list /*arguments*/) {
    tiff_failed = true;
}

void tiff_warning(const char* /*module*/, const char* /*format*/, va_list /*arguments*/) {}

TIFFErrorHandler earlier_tiff_error = nullptr;
TIFFErrorHandler earlier_tiff_warning = nullptr;
#endif

}  // namespace

QuietDecoders::QuietDecoders() {
    console_handler();  // known before ours is installed
    earlier_handler = qInstallMessageHandler(route);
    tiff_failed = false;
    icc_refused = false;
#ifdef TARVELO_ROUTE_LIBTIFF
    earlier_tiff_error = TIFFSetErrorHandler(tiff_error);
    earlier_tiff_warning = TIFFSetWarningHandler(tiff_warning);
#endif
}

QuietDecoders::~QuietDecoders() {
#ifdef TARVELO_ROUTE_LIBTIFF
    TIFFSetErrorHandler(earlier_tiff_error);
    TIFFSetWarningHandler(earlier_tiff_warning);
#endif
    qInstallMessageHandler(earlier_handler.load());
}

bool QuietDecoders::decoder_failed() const {
    return tiff_failed;
}

bool QuietDecoders::profile_refused() const {
    return icc_refused;
}

}  // namespace tarvelo::decoder_messages
