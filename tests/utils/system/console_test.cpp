// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/console.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarvelo {
namespace {

namespace fs = std::filesystem;

// Points the standard stream at a file for the life of the object, as a shell's redirection does.
class Redirected {
public:
    // The swap lasts from here to the destructor. On Windows only the process's standard handle
    // changes, so the C runtime's own stdout and stderr keep their target.
    Redirected(console::Stream stream, const fs::path& file) {
#ifdef _WIN32
        which_ = stream == console::Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
        saved_ = GetStdHandle(which_);
        file_ = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        SetStdHandle(which_, file_);
#else
        number_ = stream == console::Stream::output ? STDOUT_FILENO : STDERR_FILENO;
        buffered_ = stream == console::Stream::output ? stdout : stderr;
        // Text buffered earlier must go to the old target; left in the buffer, it would end up in
        // the file.
        std::fflush(buffered_);
        // dup2 below closes whatever the number refers to, so this duplicate is what keeps the old
        // target open for the destructor.
        saved_ = dup(number_);
        const int file_descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file_descriptor, number_);
        // The standard number now refers to the open file too, so this first descriptor is no
        // longer needed.
        close(file_descriptor);
#endif
    }
    ~Redirected() {
#ifdef _WIN32
        SetStdHandle(which_, saved_);
        CloseHandle(file_);
#else
        // Flushing has to come before the descriptor is put back, or text still buffered would
        // miss the file.
        std::fflush(buffered_);
        dup2(saved_, number_);
        close(saved_);
#endif
    }
    // A copy would restore and close the same saved handle a second time.
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
#ifdef _WIN32
    DWORD which_ = 0;
    HANDLE saved_ = nullptr;
    HANDLE file_ = nullptr;
#else
    int number_ = -1;
    int saved_ = -1;
    std::FILE* buffered_ = nullptr;
#endif
};

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Redirected output is UTF-8 whatever the code page, so that "vacía" reaches a file or a pipe as it is.
TEST(ConsoleTest, RedirectedTextIsWrittenAsUtf8) {
    const test_support::TempFolder temp;
    // The text mixes characters of one, two and four UTF-8 bytes; the emoji takes a surrogate pair
    // in UTF-16.
    const std::string text = "Estado: papelera vacía · año 😀\n";
    for (const console::Stream stream : {console::Stream::output, console::Stream::error}) {
        const fs::path file = temp / (stream == console::Stream::output ? "salida.txt" : "errores.txt");
        {
            // The inner block ends the redirection, and with it flushes the stream, before the
            // file is read.
            const Redirected redirected(stream, file);
            EXPECT_TRUE(console::write(text, stream));
        }
        EXPECT_EQ(read_bytes(file), text);
    }
}

}  // namespace
}  // namespace tarvelo
