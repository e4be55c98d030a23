/*
 * Checks how text from outside becomes options and script commands, and that bad text comes back
 * as an error string a player can act on. ParseCommandLine and ParseScript are fed literal input,
 * and the tests look at the returned struct: an empty error means the rest can be read, and a
 * filled one must name the flag, value or line at fault. The last test compares the README's key
 * table with a fixed list of keys. No game is started here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/Options.h"
#include "app/Script.h"
#include "content/BuildList.h"
#include "content/LevelFile.h"

using namespace app;

TEST(CommandLineTest, GoodLines) {
    // Both spellings of a value are covered: the next argument, as in --frames 600, and the joined
    // form, as in --seed=42.
    auto r = ParseCommandLine({"--headless", "--frames", "600", "--seed=42", "--data-dir", "/tmp/d",
                               "--level", "2", "--bot", "--bot-levels", "3"});
    // This check is fatal because DataDir is dereferenced below, which needs a parse that
    // succeeded.
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.Headless);
    EXPECT_EQ(r.options.Frames, 600);
    EXPECT_EQ(r.options.Seed, 42u);
    EXPECT_EQ(r.options.DataDir->string(), "/tmp/d");
    EXPECT_EQ(r.options.Level, 2);
    EXPECT_TRUE(r.options.Bot);
    EXPECT_EQ(r.options.BotLevels, 3);
    EXPECT_TRUE(ParseCommandLine({"--help"}).options.Help);
    EXPECT_EQ(ParseCommandLine({}).error, "");
    // --check-level takes every path after it, so one flag fills the whole list in the order
    // given.
    auto check = ParseCommandLine({"--check-level", "a.json", "b/c.json"});
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.options.CheckLevels, (std::vector<std::filesystem::path>{"a.json", "b/c.json"}));
}

// Each case pairs a command line with fragments its error must contain. The fragments are searched
// for one by one, so their order and the wording between them are free.
TEST(CommandLineTest, BadValuesNameFlagAndValue) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    };
    // The table mixes malformed values, missing values, options that exclude each other and
    // options that need another one. 12abc must be refused as a whole, not read as 12, and the
    // twenty-digit number does not fit in 64 bits, so it must be refused and not wrapped round.
    const std::vector<Case> cases = {
        {{"--frames", "x"}, {"--frames", "'x'"}},
        {{"--headless", "--frames", "0"}, {"--frames", "'0'"}},
        {{"--headless", "--frames", "-5"}, {"--frames", "'-5'"}},
        {{"--headless", "--frames", "12abc"}, {"--frames", "'12abc'"}},
        {{"--headless", "--frames", "99999999999999999999"}, {"--frames"}},
        {{"--headless", "--frames"}, {"--frames", "needs a value"}},
        {{"--seed", "-1"}, {"--seed", "'-1'"}},
        {{"--level", "zero"}, {"--level", "'zero'"}},
        {{"--level=0"}, {"--level", "'0'"}},
        {{"--data-dir="}, {"--data-dir", "empty"}},
        {{"--fast"}, {"'--fast'", "unknown option"}},
        {{"--headless=yes"}, {"--headless", "no value"}},
        {{"--level", "1", "--level-file", "x.json"}, {"--level", "--level-file"}},
        {{"--headless", "--bot", "--script", "s.txt"}, {"--script", "--bot"}},
        {{"--bot"}, {"--bot", "--headless"}},
        {{"--frames", "10"}, {"--frames", "--headless"}},
        {{"--check-level"}, {"--check-level", "at least one"}},
        {{"--check-level", "a.json", "--headless"}, {"--check-level", "no other option"}},
        {{"--headless", "--check-level", "a.json"}, {"--check-level", "no other option"}},
        {{"--replay", "r.replay"}, {"--replay", "--headless"}},
        {{"--headless", "--replay", "r.replay", "--bot"}, {"--replay", "--bot"}},
        {{"--headless", "--replay", "r.replay", "--seed", "2"}, {"--replay", "--seed"}},
        {{"--headless", "--replay", "r.replay", "--data-dir", "d"}, {"--replay", "--data-dir"}},
        {{"--headless", "--replay", "r.replay", "--record", "x"}, {"--replay", "--record"}},
        {{"--replay", "r.replay", "--screenshot", "x.png"}, {"--screenshot", "--frames"}},
        {{"--headless", "--replay-anyway"}, {"--replay-anyway", "--replay"}},
        {{"--record", "r.replay", "--screenshot", "x.png"}, {"--record", "--screenshot"}},
        {{"--headless", "--record"}, {"--record", "needs a value"}},
        {{"--balance", "out"}, {"--balance", "--headless"}},
        {{"--headless", "--balance", "out", "--bot"}, {"--balance", "--bot"}},
        {{"--headless", "--balance", "out", "--frames", "9"}, {"--balance", "--frames"}},
        {{"--headless", "--balance-seeds", "3"}, {"--balance-seeds", "--balance"}},
        {{"--headless", "--balance", "out", "--balance-seeds", "0"}, {"--balance-seeds", "'0'"}},
        {{"--headless", "--balance", "out", "--balance-models", "none,pro"},
         {"--balance-models", "'pro'", "casual"}},
        {{"--headless", "--balance-models", "none"}, {"--balance-models", "--balance"}},
        {{"--headless", "--balance-targets", "t.json"}, {"--balance-targets", "--balance"}},
    };
    for (auto& c : cases) {
        auto r = ParseCommandLine(c.args);
        EXPECT_FALSE(r.error.empty()) << c.args[0];
        for (auto& m : c.mentions) EXPECT_NE(r.error.find(m), std::string::npos) << r.error << " lacks " << m;
    }
}

// The input is deliberately out of order: times 0.5, 2.0, 1.0, 1.2, 9, 1.0 must come back as 0.5,
// 1.0, 1.0, 1.2, 2.0, 9. Comments and blank lines give no command, which leaves six.
TEST(ScriptTest, ParsesCommandsInTimeOrder) {
    auto r = ParseScript(R"(# a comment line
at 0.5 key O                        # a key pressed in that frame
at 2.0 drag 270 700 370 700 1.5
at 1.0 tap 270 860
at 1.2 tap @StartButton

at 9 dump
at 1.0 key f12
)",
                         "s.txt");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.commands.size(), 6u);
    using K = ScriptCommand::Kind;
    EXPECT_EQ(r.commands[0].kind, K::Key);
    EXPECT_EQ(r.commands[0].key, sk::Key::O);
    EXPECT_EQ(r.commands[1].kind, K::Tap);
    EXPECT_EQ(r.commands[1].from, sk::Vec2(270, 860));
    EXPECT_EQ(r.commands[2].kind, K::Key) << "equal times keep their order in the file";
    // The script writes f12 in lower case, so key names must match without regard to case.
    EXPECT_EQ(r.commands[2].key, sk::Key::F12);
    EXPECT_EQ(r.commands[3].kind, K::TapObject);
    EXPECT_EQ(r.commands[3].object, "StartButton");
    EXPECT_EQ(r.commands[4].kind, K::Drag);
    EXPECT_EQ(r.commands[4].to, sk::Vec2(370, 700));
    EXPECT_FLOAT_EQ(r.commands[4].duration, 1.5f);
    EXPECT_EQ(r.commands[4].line, 3);
    EXPECT_EQ(r.commands[5].kind, K::Dump);
}

TEST(ScriptTest, BadLinesNameTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"after 1 dump", "expected 'at T"},
        {"at x dump", "'x' is not a time"},
        {"at -1 dump", "'-1' is not a time"},
        {"at 1 key", "at T key K"},
        {"at 1 key Banana", "unknown key 'Banana'"},
        {"at 1 tap 10", "tap X Y"},
        {"at 1 tap 10 y", "tap X Y"},
        {"at 1 tap @", "tap @ObjectName"},
        {"at 1 drag 1 2 3 4", "drag X1 Y1 X2 Y2 DUR"},
        {"at 1 drag 1 2 3 4 -1", "negative"},
        {"at 1 drag 1 2 3 four 1", "'four' is not a number"},
        {"at 1 dump now", "at T dump"},
        {"at 1 jump", "unknown command 'jump'"},
        {"at inf dump", "'inf' is not a time"},
    };
    for (auto& [line, reason] : cases) {
        auto r = ParseScript("# header\nat 0 dump\n" + line + "\n", "s.txt");
        EXPECT_TRUE(r.commands.empty()) << line;
        // rfind with position 0 can match only at the start, so this tests that the error begins
        // with the file and line.
        EXPECT_EQ(r.error.rfind("s.txt:3: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(reason), std::string::npos) << r.error;
    }
    // A script that cannot be opened is reported through the same error string as a bad line.
    EXPECT_NE(LoadScript("/no/such/script.txt").error.find("cannot open"), std::string::npos);
    // An endless device would grow the process without limit.
    EXPECT_EQ(LoadScript("/dev/zero").error, "/dev/zero: not a regular file (a pipe, a device or a socket)");
}

// The README names every key a player can hit in the window: quitting, full screen and the
// developer keys every build keeps.
TEST(ReadmeTest, NamesEveryKeyThePlayerCanHit) {
    // Two steps up from the levels folder lead to the folder with the README. This needs a path
    // without a trailing slash, as parent_path would otherwise strip only the slash.
    std::ifstream in(DefaultLevelsDir().parent_path().parent_path() / "README.md");
    ASSERT_TRUE(in) << "README.md not found";
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const size_t keys = readme.find("## Keys");
    ASSERT_NE(keys, std::string::npos);
    // The section ends at the next second-level heading; a ### heading does not end it. If Keys is
    // the last section, find gives npos and substr stops at the end of the text.
    const std::string section = readme.substr(keys, readme.find("\n## ", keys + 1) - keys);
    // The key must fill a table cell with one space on each side, so a letter such as O or P
    // inside a word does not count, and neither does a cell padded to a wider column.
    for (const char* key : {"Escape", "F11", "O", "P", "A", "F12"})
        EXPECT_NE(section.find(std::string("| ") + key + " |"), std::string::npos) << key;
}
