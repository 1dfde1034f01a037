/*
 * Tests the semicolon-separated text that the window reads from and writes to its command line,
 * and the program's argument parser. ParseCommandLine splits that text into a target field and
 * five box texts. CommandLinePositions reads list positions from the target field, and
 * CommandLineTargets and BuildCommandLine write the text back. Two tests pass the built text
 * through sh to check that it arrives as one argument. ParseProgramArguments picks the mode and
 * gathers options; each refusal must be one non-empty line, and the help must name every visible
 * option of the table.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "app/cli/option_table.h"
#include "app/command_line.h"
#include "engine/test_parameters.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "targets/target_request.h"

namespace sondrel {
namespace {

TEST(CommandLine, FieldCounts) {
    CommandLineFields f;
    // Text without semicolons, whether empty or a bare address, gives None. Five or seven fields
    // are Incorrect, and only six apply. The target field keeps its blanks (" /0/3/"), and the box
    // texts keep their inner double blank.
    EXPECT_EQ(ParseCommandLine("", &f), CommandLineKind::None);
    EXPECT_EQ(ParseCommandLine("10.0.0.1", &f), CommandLineKind::None);
    EXPECT_EQ(ParseCommandLine("a;b;c;d;e", &f), CommandLineKind::Incorrect);
    EXPECT_EQ(ParseCommandLine("a;b;c;d;e;f;g", &f), CommandLineKind::Incorrect);
    ASSERT_EQ(ParseCommandLine(QStringLiteral(" /0/3/;1000 毫秒;32  字节;500 毫秒;4;1"), &f),
              CommandLineKind::Apply);
    EXPECT_EQ(f.targets, " /0/3/");
    EXPECT_EQ(f.boxTexts, QStringList({QStringLiteral("1000 毫秒"), QStringLiteral("32  字节"),
                                       QStringLiteral("500 毫秒"), "4", "1"}));
}

TEST(CommandLine, Positions) {
    // The empty piece between "//" is skipped, giving 0 and 2.
    EXPECT_EQ(CommandLinePositions("/0//2/", 5), QList<int>({0, 2}));
    // 9 is not below the count of 5, so it is dropped.
    EXPECT_EQ(CommandLinePositions("/1/9/3", 5), QList<int>({1, 3}));  // beyond the end skipped
    // "1.6" reads as position 2.
    EXPECT_EQ(CommandLinePositions("/1.6/", 5), QList<int>({2}));
    // Text without a slash is one target, not positions.
    EXPECT_EQ(CommandLinePositions("10.0.0.1", 5), QList<int>());
    EXPECT_EQ(CommandLinePositions("/0/", 0), QList<int>());
    bool negative = false;
    // One negative piece empties the whole list and sets the flag.
    EXPECT_EQ(CommandLinePositions("/1/-2/", 5, &negative), QList<int>());
    EXPECT_TRUE(negative);
}

TEST(CommandLine, BuiltTextSurvivesTheShellAsOneArgument) {
    const QStringList boxes{QStringLiteral("1000 to 0, 10--, 1"), QStringLiteral("32  字节"),
                            QStringLiteral("500 毫秒"), "Continually", "1"};
    // With the list chosen, the positions are written between slashes and the typed text is
    // ignored. With no positions, or without the list, the typed text is written trimmed.
    EXPECT_EQ(CommandLineTargets(true, {0, 3, 4}, "x"), "/0/3/4/");
    EXPECT_EQ(CommandLineTargets(true, {}, "  10.0.0.1 "), "10.0.0.1");
    EXPECT_EQ(CommandLineTargets(false, {1}, " host "), "host");
    // A path with a blank and an apostrophe checks the builder's quoting.
    const QString built = BuildCommandLine("/opt/it's here/sondrel", "/0/3/", boxes);
    // A shell hands the program its path and exactly the argument text.
    QProcess shell;
    // `set --` splits the built text as shell words, and the loop prints each word in brackets.
    // Exactly two words must come out: the path, and the six fields with their commas, dashes and
    // blanks intact.
    shell.start("sh",
                {"-c", "set -- " + built + "\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done"});
    ASSERT_TRUE(shell.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()),
              QStringLiteral("[/opt/it's here/sondrel]\n"
                             "[/0/3/;1000 to 0, 10--, 1;32  字节;500 毫秒;Continually;1]\n"))
        << built.toStdString();
}

// An IPv6 address in field 0 is one target (it has no "/"), colons and zone included, and the
// start probes it in its canonical text; the builder writes it back as typed.
TEST(CommandLine, Ipv6TargetsInFieldZero) {
    testing::RecordingPrompts prompts;
    CancellingDialogs dialogs;
    TestParameters params(prompts, dialogs);
    params.FillParameterLists();
    // Upper case and leading zeros are probed in canonical form; the zoned link-local address is
    // probed unchanged.
    for (const auto& [typed, probed] :
         {std::pair{"2001:DB8::0010", "2001:db8::10"}, std::pair{"fe80::1%lo", "fe80::1%lo"}}) {
        const QString text =
            QString::fromUtf8(typed) + QStringLiteral(";600 毫秒;32 字节;500 毫秒;1;1");
        CommandLineFields fields;
        ASSERT_EQ(ParseCommandLine(text, &fields), CommandLineKind::Apply);
        CommandLineTargetChoice choice;
        // 5 is the list's size. The choice is one target with no positions, and no prompt is shown
        // (checked after the loop).
        ASSERT_TRUE(ApplyCommandLineFields(fields, params, 5, prompts, QString(), &choice));
        EXPECT_TRUE(choice.single);
        EXPECT_EQ(choice.target, QString::fromUtf8(typed));
        EXPECT_EQ(choice.positions, QList<int>());

        TargetRequest request;
        request.manualSingle = choice.target;
        ExpandedTargets targets;
        // unresolvedCount 0 shows the address was read as an address, with no name look-up needed.
        ExpandTargetRequest(targets, request, {});
        EXPECT_EQ(targets.targetIP(), QStringList{QString::fromUtf8(probed)});
        EXPECT_EQ(targets.unresolvedCount, 0);
        EXPECT_EQ(CommandLineTargets(false, {}, choice.target), QString::fromUtf8(typed));
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// A manual IPv6 target goes into field 0 as typed, zone included, and reads back as one
// target, never as list positions.
TEST(CommandLine, AManualIpv6TargetGoesThroughAsTyped) {
    const QStringList boxes{QStringLiteral("1000 毫秒"), QStringLiteral("32  字节"),
                            QStringLiteral("500 毫秒"), "4", "1"};
    for (const QString typed : {"fe80::1%eth0", "fd77:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}) {
        // The surrounding blanks are trimmed away.
        const QString targets = CommandLineTargets(false, {}, "  " + typed + " ");
        EXPECT_EQ(targets, typed);
        QProcess shell;
        // "$2" is the word after the program path, and printf '%s' adds no newline, so the output
        // is exactly the argument.
        shell.start("sh", {"-c", "set -- " + BuildCommandLine("/opt/sondrel", targets, boxes) +
                                     "\nprintf '%s' \"$2\""});
        ASSERT_TRUE(shell.waitForFinished());
        const QString argument = QString::fromUtf8(shell.readAllStandardOutput());
        CommandLineFields f;
        ASSERT_EQ(ParseCommandLine(argument, &f), CommandLineKind::Apply) << argument.toStdString();
        EXPECT_EQ(f.targets, typed);
        EXPECT_EQ(f.boxTexts, boxes);
        // The colons and the '%' of an IPv6 target never read as positions.
        EXPECT_TRUE(CommandLinePositions(f.targets, 5).isEmpty());
    }
}

// Parses, reporting the arguments and the reason when parsing fails, and returns the command
// either way.
ProgramCommand Parsed(const QStringList& arguments) {
    ProgramCommand command;
    QString reason;
    EXPECT_TRUE(ParseProgramArguments(arguments, &command, &reason))
        << arguments.join(' ').toStdString() << ": " << reason.toStdString();
    return command;
}

TEST(ProgramArguments, TheSixFieldsOpenTheWindowAndWindowSystemOptionsPassOn) {
    ProgramCommand c = Parsed({QStringLiteral("/0/3/;1000 毫秒;32  字节;500 毫秒;4;1")});
    EXPECT_EQ(c.mode, ProgramMode::Window);
    EXPECT_EQ(c.text, QStringLiteral("/0/3/;1000 毫秒;32  字节;500 毫秒;4;1"));
    // Unquoted in a shell: the pieces are joined by one blank again.
    c = Parsed({"-platform", "offscreen", "10.0.0.1;1000", "毫秒;32;500;4;1", "--style=Fusion",
                "-reverse"});
    EXPECT_EQ(c.mode, ProgramMode::Window);
    EXPECT_EQ(c.text, QStringLiteral("10.0.0.1;1000 毫秒;32;500;4;1"));
    EXPECT_EQ(Parsed({}).text, "");
    EXPECT_EQ(Parsed({"-h"}).mode, ProgramMode::Help);
    // --help wins over any other option given with it.
    EXPECT_EQ(Parsed({"--help", "--console", "x"}).mode, ProgramMode::Help);
    EXPECT_EQ(Parsed({"--version"}).mode, ProgramMode::Version);
}

TEST(ProgramArguments, ConsoleOptionsInAnyOrder) {
    // --json sets its flag and --console takes the next argument.
    ProgramCommand c = Parsed({"--report", "r.txt", "--json", "--console", "a;b;c;d;e;f",
                               "--group-by", "5", "--export", "e.csv"});
    EXPECT_EQ(c.mode, ProgramMode::Console);
    EXPECT_EQ(c.text, "a;b;c;d;e;f");
    EXPECT_TRUE(c.json);
    // The export options come out in a fixed order, not argument order: --report was given first,
    // yet --export leads.
    EXPECT_EQ(c.exportOptions,
              QStringList({"--export", "e.csv", "--report", "r.txt", "--group-by", "5"}));
    // Given twice, both reach the export check, which refuses them.
    EXPECT_EQ(Parsed({"--console", "x", "--export", "a.txt", "--export", "b.txt"}).exportOptions,
              QStringList({"--export", "a.txt", "--export", "b.txt"}));
    // A value is taken as it is, dashes included.
    EXPECT_EQ(Parsed({"--trace", "-x;;;;0"}).text, "-x;;;;0");
    c = Parsed({"--scan", "127.0.0.1-127.0.0.3", "--json"});
    EXPECT_EQ(c.mode, ProgramMode::Scan);
    EXPECT_EQ(c.text, "127.0.0.1-127.0.0.3");
    // Without --rounds the value tests false.
    EXPECT_FALSE(c.rounds);
    // --rounds: a count from 1, or "Continually" (0).
    EXPECT_EQ(Parsed({"--rounds", "20", "--trace", "t"}).rounds, 20);
    EXPECT_EQ(Parsed({"--trace", "t", "--rounds", "Continually"}).rounds, 0);
}

TEST(ProgramArguments, RefusedWithOneLine) {
    // Refused cases include an unknown option, a mode without its value, export or JSON options
    // without a console mode, --report with --trace, two modes, --scan twice and a stray argument.
    const QList<QStringList> refused{
        {"--bogus"},
        {"-x"},
        {"--console"},
        {"--console", "a;b;c;d;e;f", "--export"},
        {"--trace"},
        {"--export", "a.txt"},
        {"--trace", "t", "--report", "r.txt"},
        {"--json"},
        {"--json", "127.0.0.1;10;32;500;1;1"},
        {"--console", "x", "--trace", "y"},
        {"--scan", "a", "--scan", "b"},
        {"--console", "x", "extra"},
    };
    for (const QStringList& arguments : refused) {
        ProgramCommand c;
        QString reason;
        EXPECT_FALSE(ParseProgramArguments(arguments, &c, &reason))
            << arguments.join(' ').toStdString();
        // The reason must be non-empty and fit on one line.
        EXPECT_FALSE(reason.isEmpty() || reason.contains('\n')) << reason.toStdString();
    }
}

TEST(ProgramArguments, TheHelpListsEveryOptionOfTheTable) {
    const QString usage = ProgramUsage();
    for (const ProgramOption& option : ProgramOptions()) {
        // The last name of each option is the one the usage shows. Hidden options must not appear
        // followed by a blank; visible ones appear with their value name and the first line of
        // their help.
        const QString name = "--" + option.names.last();
        if (option.hidden) {
            EXPECT_FALSE(usage.contains(name + ' ')) << name.toStdString();
            continue;
        }
        const QString line = option.valueName.isEmpty() ? name : name + ' ' + option.valueName;
        EXPECT_TRUE(usage.contains(line)) << line.toStdString();
        EXPECT_TRUE(usage.contains(option.help.section('\n', 0, 0))) << line.toStdString();
    }
    EXPECT_TRUE(usage.startsWith("Usage: sondrel"));
}

}  // namespace
}  // namespace sondrel
