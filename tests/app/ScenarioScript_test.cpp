/*
 * Feeds small scenario scripts, written as string literals, to ScenarioScript::parse and checks
 * which side of the returned variant comes back. For bad input that is a ScenarioParseError,
 * judged by its line number and a fragment of its message; for good input it is the command list,
 * judged by kind, words, numbers, timeout and source line. Two helpers unwrap the variant and turn
 * the unexpected side into a recorded test failure. Nothing is executed here: the tests stop at
 * the parsed commands, and no state passes from one test to the next.
 */
#include "app/ScenarioScript.h"

#include <gtest/gtest.h>

#include <string>

using namespace korva;

namespace {

// A script that parses after all is recorded as a failure and yields a default error, so a loop
// over many cases carries on and reports the rest. Extensions are the extra verbs that parse is to
// accept.
ScenarioParseError parseError(const std::string& script, const std::set<std::string>& extensions = {}) {
    auto parsed = ScenarioScript::parse(script, extensions);
    if (auto* e = std::get_if<ScenarioParseError>(&parsed)) return *e;
    ADD_FAILURE() << "parsed without error: " << script;
    return {};
}

// On a parse error the test is marked failed and an empty script returned, so callers must assert
// the number of commands before indexing into them.
ScenarioScript parseOk(const std::string& script) {
    auto parsed = ScenarioScript::parse(script);
    if (auto* e = std::get_if<ScenarioParseError>(&parsed)) {
        ADD_FAILURE() << e->text();
        return {};
    }
    return std::get<ScenarioScript>(parsed);
}

struct BadLine {
    const char* line;
    // Matched as a substring, so the wording around it may change without breaking the case.
    const char* messagePart;
};

// Each bad line sits on line 3 behind a comment and a good line, so the
// number in the message must count comments and blank lines too.
TEST(ScenarioScriptTest, MalformedLinesFailWithTheirLineNumber) {
    const BadLine cases[] = {
        {"frames", "frames wants one whole number"},
        {"frames 2.5", "whole number"},
        {"frames -1", "whole number"},
        {"seconds abc", "seconds wants a number"},
        {"until", "until wants"},
        {"until scene", "until wants"},
        {"until scene A B", "one scene name"},
        {"until weather sunny", "until wants"},
        {"until log text timeout 0", "timeout wants"},
        {"until log text timeout soon", "timeout wants"},
        {"press", "press wants a name"},
        {"tap 10", "tap X Y"},
        {"tap 10 y", "'y' is not a number"},
        {"touch sideways 0 1 2", "touch phase"},
        {"touch down one 1 2", "touch ID"},
        {"touch down 0 1", "touch down|move|up"},
        {"drag 0 0 10 10 0", "FRAMES"},
        {"drag 0 0 10 10 2.5", "FRAMES"},
        {"location somewhere", "location on|off"},
        {"location set 95 10", "latitude"},
        {"permission android.permission.CAMERA maybe", "grant|deny"},
        {"network up", "network on|off"},
        {"expect", "expect wants"},
        {"expect scene", "expect wants"},
        {"expect weather sunny", "expect checks"},
        {"expect active Panel maybe", "true|false"},
        {"expect file a.txt present", "exists|missing"},
        {"expect text Label", "expect text NAME"},
        {"dump tree", "dump tree|prefs"},
        {"dump screen out.json", "dump writes"},
        {"screenshot", "screenshot FILE"},
        {"expect log \"unterminated", "unterminated quote"},
        {"expect log \"a\"b", "followed by a blank"},
        {"ar status sleeping normal", "ar status is one of"},
        {"ar status tracked", "ar status STATUS DETAIL"},
        {"ar floor gone", "ar floor seen|lost"},
        {"ar camera 0 1 2 3", "ar camera X Y Z YAW PITCH"},
        {"ar camera 0 1 x 3 4", "'x' is not a number"},
        {"ar dance", "ar knows"},
        {"jump 3", "unknown command 'jump'"},
    };
    for (const BadLine& c : cases) {
        std::string script = std::string("# a comment\nframes 1\n") + c.line + "\nframes 1\n";
        ScenarioParseError e = parseError(script);
        EXPECT_EQ(e.line, 3) << c.line;
        EXPECT_NE(e.message.find(c.messagePart), std::string::npos) << c.line << " -> " << e.message;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(e.text().rfind("line 3: ", 0), 0u) << e.text();
    }
}

TEST(ScenarioScriptTest, ABatchGathersItsTouchLinesIntoOneCommand) {
    auto parsed = ScenarioScript::parse("frames 1\nbatch\ntouch down 0 1 2\ntouch down 5 3 4  # thumb\nend\nframes 1\n");
    ASSERT_TRUE(std::holds_alternative<ScenarioScript>(parsed));
    const auto& commands = std::get<ScenarioScript>(parsed).commands();
    // An assertion, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1].kind, CommandKind::TouchBatch);
    EXPECT_EQ(commands[1].line, 2);
    // Each touch line adds four numbers: the phase, with down as 0, then finger, X and Y. "touch
    // down 5 3 4" therefore becomes 0, 5, 3, 4, and its trailing comment adds nothing.
    EXPECT_EQ(commands[1].numbers, (std::vector<double>{0, 0, 1, 2, 0, 5, 3, 4}));
    EXPECT_EQ(commands[2].line, 6);

    struct BadBlock {
        const char* script;
        int line;
        const char* messagePart;
    };
    const BadBlock cases[] = {
        {"batch\ntouch down 0 1 2\n", 1, "batch without end"},
        {"frames 1\nend\n", 2, "end without a batch"},
        {"batch\nend\n", 2, "empty batch"},
        {"batch\nbatch\n", 2, "batch inside a batch"},
        {"batch\nframes 1\nend\n", 2, "only touch lines"},
        {"batch\ntouch down 1 0 0\ntouch up 1 0 0\nend\n", 3, "finger 1 changes twice"},
        {"batch now\n", 1, "stands alone"},
        {"batch\ntouch down x 0 0\nend\n", 2, "touch ID"},
    };
    for (const BadBlock& c : cases) {
        ScenarioParseError e = parseError(c.script);
        EXPECT_EQ(e.line, c.line) << c.script;
        EXPECT_NE(e.message.find(c.messagePart), std::string::npos) << c.script << " -> " << e.message;
    }
}

TEST(ScenarioScriptTest, RegisteredVerbsAreAcceptedAndOthersStayUnknown) {
    EXPECT_EQ(parseError("frames 1\nservice start\n").message, "unknown command 'service'");
    // With the verb registered, the same word becomes an Extension command. The verb is kept apart
    // from its words, and a quoted pair counts as one word without its quotes.
    auto parsed = ScenarioScript::parse("service start \"two words\"\n", {"service"});
    ASSERT_TRUE(std::holds_alternative<ScenarioScript>(parsed));
    const ScenarioCommand& c = std::get<ScenarioScript>(parsed).commands().at(0);
    EXPECT_EQ(c.kind, CommandKind::Extension);
    EXPECT_EQ(c.verb, "service");
    EXPECT_EQ(c.words, (std::vector<std::string>{"start", "two words"}));
}

TEST(ScenarioScriptTest, ReadsNamesTextsAndTimeouts) {
    ScenarioScript script = parseOk(
        "  # comment line\n"
        "\n"
        "until scene 03_Home timeout 5   # trailing comment\n"
        "until log Lade Daten # the rest of the line is the text\n"
        "until log \"a # b\" timeout 2.5\n"
        "press Emulator Ground Plane\n"
        "expect active Hinweis Panel false\n"
        "expect text Titel \"Bitte \\\"warten\\\"\"\n"
        "expect pref aktTitle Solvara Eiche Caucasus\n"
        "seconds 0.5\n"
        "ar status tracked some-new-detail\n");
    const auto& c = script.commands();
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].kind, CommandKind::UntilScene);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[0].words[0], "03_Home");
    EXPECT_DOUBLE_EQ(c[0].timeout, 5.0);
    // The source text loses the trailing comment and the blanks before it, but keeps the timeout
    // clause.
    EXPECT_EQ(c[0].source, "until scene 03_Home timeout 5");
    EXPECT_EQ(c[1].words[0], "Lade Daten");
    // Without a timeout clause the wait gets 60 seconds.
    EXPECT_DOUBLE_EQ(c[1].timeout, 60.0);
    // Inside quotes a # belongs to the text; without them it would start a comment.
    EXPECT_EQ(c[2].words[0], "a # b");
    EXPECT_DOUBLE_EQ(c[2].timeout, 2.5);
    EXPECT_EQ(c[3].words[0], "Emulator Ground Plane");
    // The last word is the expected state and everything before it the name, so names with blanks
    // need no quotes. For pref, two lines down, it is the reverse: the first word is the key and
    // the rest the value.
    EXPECT_EQ(c[4].words, (std::vector<std::string>{"Hinweis Panel", "false"}));
    EXPECT_EQ(c[5].words, (std::vector<std::string>{"Titel", "Bitte \"warten\""}));
    EXPECT_EQ(c[6].words, (std::vector<std::string>{"aktTitle", "Solvara Eiche Caucasus"}));
    EXPECT_DOUBLE_EQ(c[7].numbers[0], 0.5);
    // A detail the reader does not know is the AR layer's to judge.
    EXPECT_EQ(c[8].kind, CommandKind::Extension);
    EXPECT_EQ(c[8].words, (std::vector<std::string>{"status", "tracked", "some-new-detail"}));
}

}  // namespace
