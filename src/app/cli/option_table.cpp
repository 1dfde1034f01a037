/*
 * Builds one table of the program's options and uses it both to parse the command line and to
 * write the --help text, so the two always list the same options. The table holds the visible
 * ping, trace and scan options, followed by window-system options that are accepted but marked
 * hidden. ParseProgramArguments runs QCommandLineParser over the table and then checks, in a fixed
 * order, which combinations go together. It fills a ProgramCommand only when every check passes.
 * Each refusal goes through refuse(), which stores a one-line reason and returns false.
 */
#include "app/cli/option_table.h"

#include <QCommandLineParser>
#include <algorithm>
#include <optional>

#include "watch/metrics.h"

namespace sondrel {

namespace {

// Width of the name column in the help. A name part shorter than 26 characters is padded to 26,
// and its help starts on the same row. A longer one gets a row of its own, and its help starts on
// the next row after 26 blanks.
constexpr qsizetype NameColumn = 26;
// More rounds than anyone waits for; "Continually" has no end.
constexpr qint64 MaxTraceRounds = 1000000;

// Printed first by ProgramUsage. It ends with "Options:" so that the option rows follow directly.
const char* const Synopsis =
    "Usage: sondrel [ARGUMENTS]\n"
    "       sondrel --console \"TARGET;INTERVAL;SIZE;TIMEOUT;TIMES;REPEAT\" [--json]\n"
    "       sondrel --console \"...\" [--export FILE] [--report FILE [--group-by MINUTES|size]]\n"
    "                 [--chart FILE]\n"
    "       sondrel --console \"...\" [--alert RULE]... [--on-alert PROGRAM]\n"
    "                 [--metrics ADDRESS:PORT]\n"
    "       sondrel --trace \"TARGETS;HOPS;HOSTLIST;TIMEOUT;RESOLVE\" [--rounds N] [--json]\n"
    "       sondrel --scan TARGETS [--json]\n"
    "\n"
    "Without --console, --trace or --scan the window opens; ARGUMENTS in the six-field form\n"
    "start a ping test at once.\n"
    "\n"
    "Options:\n";

// Appended after the last option row.
const char* const Notes =
    "\n"
    "An unknown option or a missing value is refused with exit status 2; so is the window\n"
    "without a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).\n"
    "Sending ICMP needs net.ipv4.ping_group_range to cover your group, or cap_net_raw on the\n"
    "helpers in libexec/sondrel/: see the man page sondrel(1) and the help page\n"
    "share/doc/sondrel/sondrel.html (in /usr/share/doc/sondrel/ for the Debian package).\n";

// Options of the window system, handed on to the window as they are.
QList<ProgramOption> windowSystemOptions() {
    QList<ProgramOption> options;
    // These options take a value. The fourth field marks them hidden, so ProgramUsage skips them
    // while the parser still accepts them, for example "-platform xcb".
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style", "stylesheet"})
        options.append({{QLatin1String(name)}, QStringLiteral("VALUE"), QString(), true});
    // Hidden switches without a value.
    for (const char* name : {"reverse", "widgetcount"})
        options.append({{QLatin1String(name)}, QString(), QString(), true});
    return options;
}

// The order of this list is the order of the help rows. Each "\n" in a help text becomes a new row
// indented to NameColumn, so the line breaks here are the layout of the help.
QList<ProgramOption> buildOptions() {
    QList<ProgramOption> options{
        {{"console"},
         "TEXT",
         "run one ping test without a window and print every reply\n"
         "line, then the summary. Example:\n"
         "sondrel --console \"127.0.0.1;1000 毫秒;32  字节;500 毫秒;4;1\"\n"
         "TIMES \"Continually\" runs until Ctrl+C. Exit status: 0 when\n"
         "a reply came, 1 when none did, 2 when the command line, a\n"
         "parameter or the target was refused, 3 when database\n"
         "logging was on and a reply's row was not written (refused,\n"
         "or no connection)."},
        {{"export"},
         "FILE",
         "after --console TEXT: once the run has ended (also by\n"
         "Ctrl+C), write its results to FILE, text or CSV by its\n"
         "ending (.txt or .csv); an existing FILE is replaced."},
        {{"report"}, "FILE", "likewise the summary report, one block per target;"},
        {{"group-by"},
         "MINUTES|size",
         "its rows by periods of MINUTES (default: the run's\n"
         "length / 10) or by buffer size. A FILE not written gives\n"
         "exit status 2."},
        {{"chart"},
         "FILE",
         "after --console TEXT: the run's chart (with --report, the\n"
         "report's chart) as a picture, PNG or SVG by its ending\n"
         "(.png or .svg); drawn without a display. A FILE not written\n"
         "gives exit status 2."},
        {{"alert"},
         "RULE",
         "after --console TEXT, once or more: watch every target\n"
         "with RULE and print each change of its alert after the\n"
         "reply line that caused it (\"告警\" raised, \"恢复\"\n"
         "cleared). down:N: the last N probes failed, cleared when\n"
         "the last N succeeded; loss:P%/N: at least P % of the last\n"
         "N failed, cleared at P/2 % or less; rtt:Tms/N: the mean\n"
         "round trip of the last N replies is T ms or more, cleared\n"
         "at 0.8 T or less. A malformed RULE gives exit status 2."},
        {{"on-alert"},
         "PROGRAM",
         "run PROGRAM (no shell, no arguments) for each change, with\n"
         "SONDREL_EVENT, SONDREL_RULE, SONDREL_TARGET, SONDREL_TITLE,\n"
         "SONDREL_VALUE and SONDREL_TIME set; at most 4 at once."},
        {{"metrics"},
         "ADDRESS:PORT",
         "serve the run's metrics to Prometheus at\n"
         "http://ADDRESS:PORT/metrics (an IPv4 address of this\n"
         "machine, 127.0.0.1 for this machine alone); a port in use\n"
         "gives exit status 2."},
        {{"trace"},
         "TEXT",
         "trace the route to every target without a window. TARGETS\n"
         "as in the six-field form: one address or name, or list\n"
         "positions \"/0//2/\". HOPS, HOSTLIST (loose source route) and\n"
         "TIMEOUT (ms) may be empty; RESOLVE is 1 to show host names,\n"
         "0 not to. The lines come in target order, a target's as\n"
         "they are read once every target before it is done, a\n"
         "\"完成\" line at its target's end. Example:\n"
         "sondrel --trace \"127.0.0.1;30;;1000;0\"\n"
         "Ctrl+C stops. Exit status: 0 when every trace completed, 1\n"
         "when one was stopped or failed, 2 when the command line, an\n"
         "option or the targets were refused."},
        {{"rounds"},
         "N",
         "after --trace TEXT: trace every target N times, one round\n"
         "after another (\"Continually\": until Ctrl+C), printing each\n"
         "round's lines, then for each target a table of its hops\n"
         "over all rounds: 跃点, 地址 (every address the hop showed,\n"
         "the most frequent first), 丢失%, 发送, 最近, 平均, 最好, 最差\n"
         "and 标准差 (ms). Ctrl+C ends the round and prints the table.\n"
         "A malformed N gives exit status 2."},
        {{"scan"},
         "TARGETS",
         "scan an address, a range \"10.0.0.1-10.0.0.254\" or list\n"
         "positions \"/3/\" without a window: one line per address, then\n"
         "the totals. Exit status: 0 when an address answered, 1 when\n"
         "none did, 2 when the targets were refused."},
        {{"json"},
         "",
         "with --console, --trace or --scan: print one JSON object\n"
         "per line instead of the text lines, each with its \"type\"\n"
         "(see sondrel(1)); messages stay text on stderr."},
        {{"h", "help"}, "", "show this help and exit"},
        {{"version"}, "", "show the version and exit"},
    };
    // The hidden window-system options come last.
    return options + windowSystemOptions();
}

// A one-letter name gets one dash and any longer name two, then the value name follows. For
// example {"h","help"} gives "  -h, --help", and console gives "  --console TEXT".
QString optionNames(const ProgramOption& option) {
    QStringList names;
    for (const QString& name : option.names)
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = QStringLiteral("  ") + names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        text += QLatin1Char(' ') + option.valueName;
    return text;
}

// The reason pointer may be null. The return is always false, so callers can write "return
// refuse(...)".
bool refuse(QString* reason, const QString& text) {
    if (reason)
        *reason = text;
    return false;
}

// Which of --console, --trace and --scan was given; Window for none, nothing for several.
std::optional<ProgramMode> consoleMode(const QCommandLineParser& parser) {
    // Starts at Window. The first mode option seen switches the mode. A second mode option, or the
    // same one given twice, gives nullopt. For example, with "--console a --scan b", console sets
    // Console, and then scan finds the mode no longer Window.
    std::optional<ProgramMode> mode = ProgramMode::Window;
    const std::pair<const char*, ProgramMode> modes[] = {{"console", ProgramMode::Console},
                                                         {"trace", ProgramMode::Trace},
                                                         {"scan", ProgramMode::Scan}};
    for (const auto& [name, each] : modes) {
        // values() has one entry per occurrence, so this counts how often the option was given.
        const qsizetype given = parser.values(QLatin1String(name)).size();
        if (given == 0)
            continue;
        if (given > 1 || mode != ProgramMode::Window)
            return std::nullopt;
        mode = each;
    }
    return mode;
}

// --alert, --on-alert and --metrics: read and checked, for a console ping test only.
bool readWatch(const QCommandLineParser& parser, ProgramMode mode, ConsoleWatchOptions* watch,
               QString* reason) {
    // Checked before the rules are read, so an --alert beside --trace is refused with "needs
    // --console" rather than with a rule error.
    for (const char* name : {"alert", "on-alert", "metrics"}) {
        if (parser.isSet(QLatin1String(name)) && mode != ProgramMode::Console)
            return refuse(reason, QStringLiteral("--%1 needs --console").arg(QLatin1String(name)));
    }
    QString error;
    // Every --alert value is passed at once, because the option may repeat.
    if (!ParseAlertRules(parser.values(QStringLiteral("alert")), &watch->rules, &error))
        return refuse(reason, error);
    // Unlike --alert, these two may be given only once.
    for (const char* name : {"on-alert", "metrics"}) {
        if (parser.values(QLatin1String(name)).size() > 1)
            return refuse(reason, QStringLiteral("--%1 goes once").arg(QLatin1String(name)));
    }
    // After the check above, each of these is the single value given, or empty when the option is
    // absent.
    watch->onAlert = parser.value(QStringLiteral("on-alert"));
    watch->metrics = parser.value(QStringLiteral("metrics"));
    // An empty --metrics means no metrics were asked for, so the address is parsed only when one
    // was given.
    if (!watch->metrics.isEmpty() && !ParseMetricsListen(watch->metrics, &error))
        return refuse(reason, error);
    return true;
}

// --rounds: a whole number from 1 or "Continually" (0), for a console trace only.
bool readRounds(const QCommandLineParser& parser, ProgramMode mode, std::optional<qint64>* rounds,
                QString* reason) {
    const QStringList values = parser.values(QStringLiteral("rounds"));
    // Without --rounds, the rounds field keeps its earlier value, which is none by default.
    if (values.isEmpty())
        return true;
    if (mode != ProgramMode::Trace)
        return refuse(reason, QStringLiteral("--rounds needs --trace"));
    if (values.size() > 1)
        return refuse(reason, QStringLiteral("--rounds goes once"));
    const QString& text = values.first();
    // Only this exact, case-sensitive word means no end, and it is stored as 0.
    if (text == QStringLiteral("Continually")) {
        *rounds = 0;
        return true;
    }
    bool ok = false;
    const qint64 count = text.toLongLong(&ok);
    // The digits check refuses text that toLongLong may accept, such as "+5". The ok flag catches
    // numbers too large for qint64. Traces: "12" gives 12; "0" fails count < 1; "1000001" fails
    // the limit.
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!ok || !digits || count < 1 || count > MaxTraceRounds)
        return refuse(reason, QStringLiteral("--rounds N: a whole number from 1 to %1, or "
                                             "Continually: ")
                                      .arg(MaxTraceRounds) +
                                  text);
    *rounds = count;
    return true;
}

}  // namespace

const QList<ProgramOption>& ProgramOptions() {
    // A function-local static, built once on the first call and shared by the parser and the help,
    // so both always read the same list.
    static const QList<ProgramOption> options = buildOptions();
    return options;
}

bool ParseProgramArguments(const QStringList& arguments, ProgramCommand* command, QString* reason) {
    QCommandLineParser parser;
    // A single dash before a word is read as a long option, so "-console" works like "--console".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const ProgramOption& option : ProgramOptions())
        parser.addOption(QCommandLineOption(option.names, option.help, option.valueName));
    // parse() takes the first element as the program name, so one is put in front of the
    // arguments. An unknown option or a missing value fails here, with Qt's error text as the
    // reason.
    if (!parser.parse(QStringList{QStringLiteral("sondrel")} + arguments))
        return refuse(reason, parser.errorText());
    ProgramCommand read;
    // --json is read before help and version are checked, so it is carried into those modes as
    // well.
    read.json = parser.isSet(QStringLiteral("json"));
    // Help wins over version, and both win over every later check. For example "--help --console a
    // --scan b" still gives Help without a refusal.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
        read.mode = parser.isSet(QStringLiteral("help")) ? ProgramMode::Help : ProgramMode::Version;
        *command = read;
        return true;
    }
    const std::optional<ProgramMode> mode = consoleMode(parser);
    if (!mode)
        return refuse(reason, QStringLiteral("--console, --trace and --scan go alone, once"));
    read.mode = *mode;
    // Stored as flag/value pairs in this fixed order of option, not in command-line order. For
    // example "--chart c.png --export a.csv" gives ["--export", "a.csv", "--chart", "c.png"].
    for (const char* name : {"export", "report", "group-by", "chart"}) {
        for (const QString& value : parser.values(QLatin1String(name)))
            read.exportOptions << QStringLiteral("--") + QLatin1String(name) << value;
    }
    if (!read.exportOptions.isEmpty() && read.mode != ProgramMode::Console)
        return refuse(reason, read.exportOptions.first() + QStringLiteral(" needs --console"));
    if (!readWatch(parser, read.mode, &read.watch, reason))
        return false;
    if (!readRounds(parser, read.mode, &read.rounds, reason))
        return false;
    // Help and Version returned earlier, so Window is the only mode without a console run left
    // here.
    if (read.json && read.mode == ProgramMode::Window)
        return refuse(reason, QStringLiteral("--json needs --console, --trace or --scan"));
    const QStringList positional = parser.positionalArguments();
    // For the window, the positional arguments are joined by one blank. For example, the arguments
    // "a;b" and "c" give "a;b c".
    if (read.mode == ProgramMode::Window) {
        read.text = positional.join(QLatin1Char(' '));
    } else if (!positional.isEmpty()) {
        // The console modes take their text only from their option's value, so any positional
        // argument is refused.
        return refuse(reason, QStringLiteral("unexpected argument: ") + positional.first());
    } else {
        // Picks the option whose value holds the text of the chosen mode.
        const char* name = read.mode == ProgramMode::Console ? "console"
                           : read.mode == ProgramMode::Trace ? "trace"
                                                             : "scan";
        read.text = parser.value(QLatin1String(name));
    }
    *command = read;
    return true;
}

// Lays out one row per visible option. The name part is padded to NameColumn, and each further
// help line is indented by NameColumn blanks. For example, "  --console TEXT" has 16 characters,
// so 10 blanks follow it before the first help line.
QString ProgramUsage() {
    QString usage = QString::fromUtf8(Synopsis);
    for (const ProgramOption& option : ProgramOptions()) {
        if (option.hidden)
            continue;
        QString names = optionNames(option);
        const QStringList help = option.help.split(QLatin1Char('\n'));
        // leftJustified does not cut a longer text, so a name of 26 characters or more would push
        // its help out of line; such a name is put on a row of its own instead.
        if (names.size() >= NameColumn)
            usage += names + QLatin1Char('\n') + QString(NameColumn, QLatin1Char(' '));
        else
            usage += names.leftJustified(NameColumn);
        usage += help.join(QLatin1Char('\n') + QString(NameColumn, QLatin1Char(' '))) +
                 QLatin1Char('\n');
    }
    return usage + QString::fromUtf8(Notes);
}

}  // namespace sondrel
