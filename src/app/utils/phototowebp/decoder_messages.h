// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the image decoders say while they read a file: Qt's image plugins (libjpeg's and libpng's warnings
// among them) through Qt's categorised logging, libtiff through its own handlers. None of it may reach the
// console, since the application has none; every other message goes where it went before, so that the
// program's own reports, fatal ones above all, are never hidden.
namespace tarvelo::decoder_messages {

/// While it lives, the decoders' messages are kept off the console: a message handler that the program
/// installed still receives Qt's image messages, Qt's own console handler does not; libtiff's go nowhere.
class QuietDecoders {
public:
    QuietDecoders();
    ~QuietDecoders();
    QuietDecoders(const QuietDecoders&) = delete;
    QuietDecoders& operator=(const QuietDecoders&) = delete;

    /// True when libtiff reported an error since construction: the file is damaged, whatever Qt answers.
    bool decoder_failed() const;

    /// True when Qt's reader of colour profiles refused a profile since construction: the file holds one
    /// that the decoder did not give with the pixels.
    bool profile_refused() const;
};

}  // namespace tarvelo::decoder_messages
