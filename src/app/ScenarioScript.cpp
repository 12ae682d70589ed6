/*
 * Turns scenario text into a flat list of commands and stops at the first faulty line, naming its
 * number. Each line is cut into tokens, then LineReader checks the shape its verb asks for and
 * fills one ScenarioCommand with a kind, words and numbers. The `batch` and `end` lines never
 * reach LineReader: parse handles them itself and folds the touch lines between them into one
 * command. Inner steps report a LineError with text only, and parse adds the line number. Nothing
 * is run here, so a typo on the last line yields no commands at all.
 */
#include "ScenarioScript.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace korva {
namespace {

struct Token {
    std::string text;
    // Set for a word written in quotes. It lets `until` tell the text "timeout" from the timeout
    // option, and lets display() put the quotes back.
    bool quoted = false;
};

struct LineError {
    std::string message;
};

// Splits a line into words; a `#` outside quotes ends the line.
std::variant<std::vector<Token>, LineError> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // Counting '\r' as a blank lets scripts with CRLF line ends read the same as those with
        // LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Tested only where a word begins, so `Item#2` stays one word while `Item #2` loses
        // everything from the `#` on.
        if (c == '#') break;
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                // The closing test above has already passed for this character, so an escaped
                // quote is added to the text instead of ending it. A backslash before anything
                // else is kept: `\n` stays two characters.
                if (q == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) q = line[i++];
                token.text += q;
            }
            if (!closed) return LineError{"unterminated quote"};
            // Without this, `"a"b` would split into two words although no blank stands between
            // them.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                return LineError{"a quoted text must be followed by a blank"};
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') token.text += line[i++];
        }
        // Reached for "" too, so an empty quoted text still counts as a word when the shapes are
        // checked.
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Takes the word only if all of it is one finite number: `12px`, an empty word and `1e999` give
// nothing. from_chars also reads `inf` and `nan`, which is why isfinite is needed. It ignores the
// locale, so the decimal sign is always a point.
std::optional<double> toNumber(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Reads as an integer so that `2.5` and `1e3` are refused, as is a value too big for long long.
// The result is a double because it goes among a command's other numbers. Negative values pass; a
// caller that needs a lower bound checks it.
std::optional<double> toWhole(const std::string& text) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return static_cast<double>(value);
}

// Joins tokens [from, to) with one blank each, which lets names of several words go unquoted. Runs
// of blanks between words shrink to one; only quoting keeps them.
std::string join(const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += ' ';
        out += tokens[i].text;
    }
    return out;
}

// Reads one line's tokens into a command; the verb is tokens[0].
class LineReader {
public:
    // Keeps references to the command and the verb set, so both must outlive the reader.
    LineReader(std::vector<Token> tokens, ScenarioCommand& command, const std::set<std::string>& extensions)
        : t_(std::move(tokens)), c_(command), extensions_(extensions) {}

    // Needs at least one token; parse skips blank lines before it gets here. Built-in verbs are
    // tried first, so an extension registered under the same name is never chosen. On an error the
    // command may be half filled and must be dropped.
    std::optional<LineError> read() {
        const std::string& verb = t_[0].text;
        c_.verb = verb;
        if (verb == "frames") return frames();
        if (verb == "seconds") return seconds();
        if (verb == "until") return until();
        if (verb == "press") return press();
        if (verb == "tap") return numbersOnly(CommandKind::Tap, 2, "tap X Y");
        if (verb == "touch") return touch();
        if (verb == "drag") return drag();
        if (verb == "location") return location();
        if (verb == "permission") return permission();
        if (verb == "network") return choice(CommandKind::Network, {"on", "off"}, "network on|off");
        if (verb == "expect") return expect();
        if (verb == "dump") return dump();
        if (verb == "screenshot") return screenshot();
        if (verb == "ar") return ar();
        if (extensions_.count(verb)) return extension();
        return LineError{"unknown command '" + verb + "'"};
    }

private:
    // Counts the verb as well: `tap 10 20` has size 3, and its arguments start at index 1.
    std::size_t size() const { return t_.size(); }

    std::optional<LineError> frames() {
        if (size() != 2) return LineError{"frames wants one whole number: frames N"};
        auto n = toWhole(t_[1].text);
        if (!n || *n < 0) return LineError{"frames wants a whole number >= 0, not '" + t_[1].text + "'"};
        c_.kind = CommandKind::Frames;
        c_.numbers = {*n};
        return std::nullopt;
    }

    std::optional<LineError> seconds() {
        if (size() != 2) return LineError{"seconds wants one number: seconds S"};
        auto s = toNumber(t_[1].text);
        if (!s || *s < 0) return LineError{"seconds wants a number >= 0, not '" + t_[1].text + "'"};
        c_.kind = CommandKind::Seconds;
        c_.numbers = {*s};
        return std::nullopt;
    }

    // until scene NAME [timeout S] | until log TEXT [timeout S]
    std::optional<LineError> until() {
        const char* shape = "until scene NAME [timeout S] or until log TEXT [timeout S]";
        if (size() < 3) return LineError{std::string("until wants ") + shape};
        std::size_t end = size();
        // Five tokens are the least that leave a word for the name or text, so `until log timeout
        // 5` waits for the text "timeout 5". With `until log Saved file timeout 5`, size is 7, end
        // becomes 5 and the text is "Saved file".
        if (size() >= 5 && !t_[size() - 2].quoted && t_[size() - 2].text == "timeout") {
            auto s = toNumber(t_[size() - 1].text);
            if (!s || *s <= 0) return LineError{"timeout wants a number of seconds > 0, not '" + t_[size() - 1].text + "'"};
            c_.timeout = *s;
            end = size() - 2;
        }
        if (t_[1].text == "scene") {
            // end no longer counts the timeout pair, so 3 means exactly one word after `scene`; a
            // name with blanks has to be quoted.
            if (end != 3) return LineError{"until scene wants one scene name"};
            c_.kind = CommandKind::UntilScene;
        } else if (t_[1].text == "log") {
            c_.kind = CommandKind::UntilLog;
        } else {
            return LineError{std::string("until wants ") + shape};
        }
        c_.words = {join(t_, 2, end)};
        return std::nullopt;
    }

    std::optional<LineError> press() {
        if (size() < 2) return LineError{"press wants a name: press NAME"};
        c_.kind = CommandKind::Press;
        c_.words = {join(t_, 1, size())};
        return std::nullopt;
    }

    // Reads exactly `count` numbers starting at token `from` and appends them in script order.
    // `from` skips leading words, such as the phase in `touch down 1 100 200`, where tokens 2 to 4
    // become {1, 100, 200}.
    std::optional<LineError> numbersOnly(CommandKind kind, std::size_t count, const char* shape, std::size_t from = 1) {
        if (size() != from + count) return LineError{std::string("wants ") + shape};
        c_.kind = kind;
        for (std::size_t i = from; i < size(); ++i) {
            auto n = toNumber(t_[i].text);
            if (!n) return LineError{"'" + t_[i].text + "' is not a number (" + shape + ")"};
            c_.numbers.push_back(*n);
        }
        return std::nullopt;
    }

    std::optional<LineError> touch() {
        const char* shape = "touch down|move|up ID X Y";
        if (size() != 5) return LineError{std::string("wants ") + shape};
        CommandKind kind;
        if (t_[1].text == "down") kind = CommandKind::TouchDown;
        else if (t_[1].text == "move") kind = CommandKind::TouchMove;
        else if (t_[1].text == "up") kind = CommandKind::TouchUp;
        else return LineError{"touch phase is down, move or up, not '" + t_[1].text + "'"};
        // numbersOnly would accept a finger ID of 1.5, so the ID is checked here first.
        if (!toWhole(t_[2].text)) return LineError{"touch ID is a whole number, not '" + t_[2].text + "'"};
        return numbersOnly(kind, 3, shape, 2);
    }

    std::optional<LineError> drag() {
        const char* shape = "drag X0 Y0 X1 Y1 FRAMES";
        if (auto e = numbersOnly(CommandKind::Drag, 5, shape)) return e;
        // Runs after numbersOnly, which has filled all five numbers; numbers[4] is FRAMES, the
        // same value as token 5. The text is read again because 2.5 would pass as a plain number.
        if (!toWhole(t_[5].text) || c_.numbers[4] < 1)
            return LineError{"drag FRAMES is a whole number >= 1, not '" + t_[5].text + "'"};
        return std::nullopt;
    }

    std::optional<LineError> location() {
        if (size() == 2 && (t_[1].text == "on" || t_[1].text == "off")) {
            c_.kind = CommandKind::Location;
            c_.words = {t_[1].text};
            return std::nullopt;
        }
        if (size() == 4 && t_[1].text == "set") {
            // Tokens 2 and 3 become numbers[0], the latitude, and numbers[1], the longitude; the
            // limits themselves are allowed. The on and off forms leave numbers untouched, and
            // words[0] tells the three forms apart.
            if (auto e = numbersOnly(CommandKind::Location, 2, "location set LAT LON", 2)) return e;
            if (std::abs(c_.numbers[0]) > 90 || std::abs(c_.numbers[1]) > 180)
                return LineError{"location set wants a latitude within +-90 and a longitude within +-180"};
            c_.words = {"set"};
            return std::nullopt;
        }
        return LineError{"wants location on|off or location set LAT LON"};
    }

    std::optional<LineError> permission() {
        if (size() != 3 || (t_[2].text != "grant" && t_[2].text != "deny"))
            return LineError{"wants permission NAME grant|deny"};
        c_.kind = CommandKind::Permission;
        c_.words = {t_[1].text, t_[2].text};
        return std::nullopt;
    }

    // Accepts one word out of `options` at token `at`, which must also be the last token on the
    // line.
    std::optional<LineError> choice(CommandKind kind, std::initializer_list<const char*> options, const char* shape,
                                    std::size_t at = 1) {
        if (size() != at + 1) return LineError{std::string("wants ") + shape};
        for (const char* o : options)
            if (t_[at].text == o) {
                c_.kind = kind;
                c_.words.push_back(t_[at].text);
                return std::nullopt;
            }
        return LineError{std::string("wants ") + shape + ", not '" + t_[at].text + "'"};
    }

    std::optional<LineError> expect() {
        if (size() < 3) return LineError{"expect wants what to check and a value"};
        const std::string& what = t_[1].text;
        // For active, text and file the last token is the expected value. What lies between it and
        // the check's name is the object name or path.
        const std::string last = t_.back().text;
        if (what == "scene") {
            if (size() != 3) return LineError{"wants expect scene NAME"};
            c_.kind = CommandKind::ExpectScene;
            c_.words = {t_[2].text};
        } else if (what == "active") {
            if (size() < 4 || (last != "true" && last != "false")) return LineError{"wants expect active NAME true|false"};
            c_.kind = CommandKind::ExpectActive;
            // `expect active Main Menu true` gives the words "Main Menu" and "true".
            c_.words = {join(t_, 2, size() - 1), last};
        } else if (what == "text") {
            if (size() < 4) return LineError{"wants expect text NAME \"TEXT\""};
            c_.kind = CommandKind::ExpectText;
            // Only the last token is the text, so a text with blanks must be quoted: `expect text
            // Title Hello World` would look for "World" on an object named "Title Hello".
            c_.words = {join(t_, 2, size() - 1), last};
        } else if (what == "pref") {
            if (size() < 4) return LineError{"wants expect pref KEY VALUE"};
            c_.kind = CommandKind::ExpectPref;
            // Split the other way round from text: the key is one token and all the rest is the
            // value.
            c_.words = {t_[2].text, join(t_, 3, size())};
        } else if (what == "file") {
            if (size() != 4 || (last != "exists" && last != "missing"))
                return LineError{"wants expect file RELPATH exists|missing"};
            c_.kind = CommandKind::ExpectFile;
            c_.words = {t_[2].text, last};
        } else if (what == "log") {
            c_.kind = CommandKind::ExpectLog;
            c_.words = {join(t_, 2, size())};
        } else {
            return LineError{"expect checks scene, active, text, pref, file or log, not '" + what + "'"};
        }
        return std::nullopt;
    }

    std::optional<LineError> dump() {
        if (size() != 3) return LineError{"wants dump tree|prefs|log|urls|files FILE"};
        const std::string& what = t_[1].text;
        if (what != "tree" && what != "prefs" && what != "log" && what != "urls" && what != "files")
            return LineError{"dump writes tree, prefs, log, urls or files, not '" + what + "'"};
        c_.kind = CommandKind::Dump;
        c_.words = {what, t_[2].text};
        return std::nullopt;
    }

    std::optional<LineError> screenshot() {
        if (size() != 2) return LineError{"wants screenshot FILE"};
        c_.kind = CommandKind::Screenshot;
        c_.words = {t_[1].text};
        return std::nullopt;
    }

    // The AR layer runs these; the shapes are checked here so a script fails
    // on a typo even before an AR layer exists.
    std::optional<LineError> ar() {
        static const std::set<std::string> statuses = {"no-pose", "limited", "detected", "tracked", "extended-tracked"};
        if (size() < 2) return LineError{"wants ar status|floor|camera ..."};
        const std::string& what = t_[1].text;
        if (what == "status") {
            if (size() != 4) return LineError{"wants ar status STATUS DETAIL"};
            if (!statuses.count(t_[2].text))
                return LineError{"ar status is one of no-pose limited detected tracked extended-tracked, not '" +
                                 t_[2].text + "'"};
        } else if (what == "floor") {
            if (size() != 3 || (t_[2].text != "seen" && t_[2].text != "lost")) return LineError{"wants ar floor seen|lost"};
        } else if (what == "camera") {
            // Numbers are checked before the count, so a mistyped value is named even when the
            // line is also too short. The seven tokens are the two words and five numbers.
            for (std::size_t i = 2; i < size(); ++i)
                if (!toNumber(t_[i].text)) return LineError{"'" + t_[i].text + "' is not a number (ar camera X Y Z YAW PITCH)"};
            if (size() != 7) return LineError{"wants ar camera X Y Z YAW PITCH"};
        } else {
            return LineError{"ar knows status, floor and camera, not '" + what + "'"};
        }
        return extension();
    }

    // Passes on everything after the verb as plain text: `ar floor seen` gives the words "floor"
    // and "seen". Numbers stay text too.
    std::optional<LineError> extension() {
        c_.kind = CommandKind::Extension;
        for (std::size_t i = 1; i < size(); ++i) c_.words.push_back(t_[i].text);
        return std::nullopt;
    }

    std::vector<Token> t_;
    ScenarioCommand& c_;
    const std::set<std::string>& extensions_;
};

// IDs are stored as doubles, and to_string on a double would print 1 as 1.000000.
std::string fingerText(double id) { return std::to_string(static_cast<long long>(id)); }

// The line as messages show it: comments and extra blanks gone.
std::string display(const std::vector<Token>& tokens) {
    std::string out;
    for (const Token& t : tokens) {
        if (!out.empty()) out += ' ';
        out += t.quoted ? "\"" + t.text + "\"" : t.text;
    }
    return out;
}

}  // namespace

std::variant<ScenarioScript, ScenarioParseError> ScenarioScript::parse(std::string_view text,
                                                                      const std::set<std::string>& extensionVerbs) {
    ScenarioScript script;
    // Raised before a line is looked at, so blank and comment lines count and the first line is 1.
    int lineNo = 0;
    // The open `batch` block: its touch lines go into one command.
    std::optional<std::size_t> batch;
    std::size_t pos = 0;
    // `<=` gives empty text, or text after a final newline, one last empty line, which is skipped.
    // Then pos is size + 1 and the loop ends.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        auto tokens = tokenize(line);
        if (auto* e = std::get_if<LineError>(&tokens)) return ScenarioParseError{lineNo, e->message};
        auto& words = std::get<std::vector<Token>>(tokens);
        if (words.empty()) continue;
        const std::string& verb = words[0].text;
        if (verb == "batch" || verb == "end") {
            if (words.size() != 1) return ScenarioParseError{lineNo, verb + " stands alone on its line"};
            if (verb == "batch") {
                if (batch) return ScenarioParseError{lineNo, "batch inside a batch (end the first one)"};
                ScenarioCommand start;
                start.line = lineNo;
                start.kind = CommandKind::TouchBatch;
                start.verb = "batch";
                start.source = "batch";
                // Taken before the push, so it is the index the new block will have. An index
                // stays valid when the vector grows, where a pointer would not.
                batch = script.commands_.size();
                script.commands_.push_back(std::move(start));
                continue;
            }
            if (!batch) return ScenarioParseError{lineNo, "end without a batch"};
            if (script.commands_[*batch].numbers.empty()) return ScenarioParseError{lineNo, "empty batch"};
            batch.reset();
            continue;
        }
        ScenarioCommand command;
        command.line = lineNo;
        // Must come before the words are moved into the reader.
        command.source = display(words);
        if (auto e = LineReader(std::move(words), command, extensionVerbs).read())
            return ScenarioParseError{lineNo, e->message};
        if (batch) {
            ScenarioCommand& block = script.commands_[*batch];
            int phase = command.kind == CommandKind::TouchDown   ? 0
                        : command.kind == CommandKind::TouchMove ? 1
                        : command.kind == CommandKind::TouchUp   ? 2
                                                                 : -1;
            if (phase < 0) return ScenarioParseError{lineNo, "only touch lines go between batch and end"};
            // A finger changes once a frame; a second change would need a
            // second frame, which a batch promises not to take.
            for (std::size_t i = 0; i < block.numbers.size(); i += 4)
                if (block.numbers[i + 1] == command.numbers[0])
                    return ScenarioParseError{lineNo, "finger " + fingerText(command.numbers[0]) +
                                                          " changes twice in one batch"};
            block.numbers.insert(block.numbers.end(),
                                 {static_cast<double>(phase), command.numbers[0], command.numbers[1], command.numbers[2]});
            block.source += " | " + command.source;
            continue;
        }
        script.commands_.push_back(std::move(command));
    }
    // Reports the line that opened the block, since the end of the script says nothing about where
    // the fault is.
    if (batch) return ScenarioParseError{script.commands_[*batch].line, "batch without end"};
    return script;
}

}  // namespace korva
