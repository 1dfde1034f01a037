#include <gtest/gtest.h>

#include "net/installed_helpers.h"

namespace sondrel::net {
namespace {

TEST(InstalledHelpers, FolderBesideTheBinFolderAndTheFilesToGrant) {
    EXPECT_EQ(HelperFolderOf("/usr/bin/sondrel"), "/usr/libexec/sondrel");
    EXPECT_EQ(HelperFolderOf("/tmp/p/bin/sondrel"), "/tmp/p/libexec/sondrel");
    EXPECT_EQ(HelperFolderOf("/bin/sondrel"), "/libexec/sondrel");
    // This test program is no installed helper: the package's place and make install's.
    EXPECT_EQ(HelperGrantPaths("tracert"),
              (std::vector<std::string>{"/usr/libexec/sondrel/tracert",
                                        "/usr/local/libexec/sondrel/tracert"}));
    EXPECT_FALSE(OwnProgramPath().empty());
}

}  // namespace
}  // namespace sondrel::net
