#include <gtest/gtest.h>

#include "scan/scanner_program.h"

namespace sondrel {
namespace {

// The copy that start-up writes to every user's data folder is the stripped worker: an ELF
// program without its symbol table and debug information.
TEST(ScannerImage, IsTheStrippedWorker) {
    const QByteArray image = ScannerProgramImage();
    ASSERT_TRUE(
        image.startsWith("\x7f"
                         "ELF"));
    EXPECT_FALSE(image.contains(".symtab"));
    EXPECT_FALSE(image.contains(".debug_info"));
}

}  // namespace
}  // namespace sondrel
