// The kestrix command-line tool: looks inside data files and selection files, and writes
// data files, through the library's public interface only.
#include "tools/commands.h"
#include "tools/console.h"
#include "tools/text.h"

#include <kestrix/base.h>
#include <kestrix/version.h>
#include <kestrix/xml.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A usage error: one line naming the program as users call it, and where to read more.
int Usage(const CLI::App& app, const std::string& what) {
    std::string more = "kestrix help";
    const std::vector<CLI::App*> used = app.get_subcommands();
    if (!used.empty() && used.front()->get_name() != "help") more += " " + used.front()->get_name();
    std::fprintf(stderr, "kestrix: %s (see '%s')\n", kestrix::tool::OneLine(what).c_str(), more.c_str());
    return 2;
}

// The options the command (or the program, for none) takes, as a user types them.
std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* opt : command.get_options()) {
        for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
        for (const std::string& n : opt->get_snames()) names.push_back("-" + n);
    }
    return names;
}

// "unknown option 'x'" and the option probably meant; a short one is matched by its letter
// against the long ones too ("-V": "--version").
std::string UnknownOption(const std::string& option, const std::vector<std::string>& names) {
    std::string best;
    if (option.size() == 2 && option[0] == '-' && option[1] != '-') {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(option[1])));
        for (const std::string& n : names)
            if (best.empty() && n.size() > 3 && n.rfind("--", 0) == 0 && n[2] == letter) best = n;
    }
    const std::string name = option.substr(0, option.find('='));
    if (best.empty()) best = kestrix::tool::Closest(name, names);
    std::string what = "unknown option '" + name + "'";
    if (!best.empty()) return what + "; did you mean '" + best + "'?";
    std::string all;
    for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
    return what + "; the options are " + all;
}

// A parse error in the tool's own words.
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& e) {
    const auto used = app.get_subcommands();
    const CLI::App& command = used.empty() ? app : *used.front();
    const std::string what = e.what();
    auto after = [&](const std::string& head) { return what.substr(what.find(head) + head.size()); };
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        // What the command did not take went up to the program, which did not take it either.
        std::vector<std::string> extras = command.remaining();
        if (&command != &app)
            for (const std::string& a : app.remaining()) extras.push_back(a);
        if (extras.empty()) extras.push_back(after(": "));
        std::string first = extras.front();
        for (const std::string& a : extras)
            if (a.size() > 1 && a[0] == '-') {
                first = a;
                break;
            }
        std::vector<std::string> names = OptionNames(command);
        if (&command != &app) names.emplace_back("--wait");
        if (!first.empty() && first[0] == '-' && first != "-") return UnknownOption(first, names);
        return "'" + first + "' is one argument too many for " + (used.empty() ? "kestrix" : command.get_name());
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && what.find(": ") != std::string::npos)
        return what.substr(0, what.find(": ")) + " needs a value";
    if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr && what.find(" excludes ") != std::string::npos)
        return what.substr(0, what.find(" excludes ")) + " and " + after(" excludes ") + " cannot go together";
    if (dynamic_cast<const CLI::RequiresError*>(&e) != nullptr && what.find(" requires ") != std::string::npos)
        return what.substr(0, what.find(" requires ")) + " needs " + after(" requires ");
    if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr && what.find(": takes ") != std::string::npos)
        return what.substr(0, what.find(": ")) + " " + after(": ");
    if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr && what.find(" not in {") != std::string::npos) {
        // "--csv: xls not in {drawings,eqp,mat}"
        const std::string option = what.substr(0, what.find(": "));
        const std::string value = what.substr(option.size() + 2, what.find(" not in {") - option.size() - 2);
        std::string set = after(" not in {");
        set = set.substr(0, set.find('}'));
        std::string values;
        for (std::size_t at = 0; at <= set.size();) {
            const std::size_t comma = std::min(set.find(',', at), set.size());
            std::string one = set.substr(at, comma - at);
            if (one == "\t") one = "a tab";
            values += (values.empty() ? "" : ", ") + one;
            at = comma + 1;
        }
        if (const std::size_t last = values.rfind(", "); last != std::string::npos) values.replace(last, 2, " or ");
        return option + " takes " + values + ", not '" + value + "'";
    }
    return what;
}

// Why an argument that is not UTF-8 cannot be taken, naming it and the locale that made it,
// or empty when every argument is UTF-8.
std::string NotUtf8(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        try {
            kestrix::FromUtf8(args[i]);
        } catch (const BcStXmlError&) {
            std::string locale;
            for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
                if (const char* v = std::getenv(name); locale.empty() && v != nullptr && *v != '\0')
                    locale = std::string(name) + "=" + v;
            return "argument " + std::to_string(i) + " ('" + kestrix::tool::OneLine(args[i]) +
                   "') is not UTF-8 text, which the tool takes" +
                   (locale.empty() ? std::string() : "; the locale (" + locale + ") writes another encoding") +
                   ": use a UTF-8 locale such as C.UTF-8 or zh_CN.UTF-8";
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // The program's name is given, so that help and errors never show the path it was run by.
    CLI::App app{"kestrix: check, show, compare, change, export and import drawing-set data files; read selection files",
                 "kestrix"};
    // The version of the library this run has loaded, which is what a user asks about.
    app.set_version_flag("--version", std::string("kestrix ") + KestrixVersionString());
    app.require_subcommand(1);
    app.footer("'kestrix help COMMAND' tells what one command takes; 'kestrix help fields' lists the fields set takes.");
    // "/path" is a file name, also on Windows; subcommands made after this inherit it.
    app.allow_windows_style_options(false);
    // Taken before the command or after it: subcommands pass what they do not know up here.
    app.fallthrough();
    app.add_option("--wait", "How long to wait for a data file another program keeps locked, in seconds (default "
                             "30; 0 tries once)")
        ->type_name("SECONDS")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                double seconds = -1;
                try {
                    std::size_t used = 0;
                    seconds = std::stod(v, &used);
                    if (used != v.size()) seconds = -1;
                } catch (const std::exception&) {
                }
                if (!(seconds >= 0 && seconds <= 86400)) return "takes seconds from 0 to 86400, not '" + v + "'";
                return {};
            },
            ""))
        ->each([](const std::string& v) { BcStSetLockWait(static_cast<int>(std::stod(v) * 1000 + 0.5)); })
        ->trigger_on_parse();
    kestrix::tool::RegisterCommands(app);
    kestrix::tool::PrepareStreams();
    std::vector<std::string> args = kestrix::tool::Utf8Arguments(argc, argv);
    if (args.size() == 1) return Usage(app, "a command is required");
    if (std::string why = NotUtf8(args); !why.empty()) return Usage(app, why);
    // Before a command only --help, --version and --wait are taken.
    std::size_t first = 1;
    while (first < args.size() && (args[first] == "--wait" || args[first].rfind("--wait=", 0) == 0))
        first += args[first] == "--wait" ? 2u : 1u;
    if (first < args.size() && args[first].size() > 1 && args[first][0] == '-' && args[first] != "-h" &&
        args[first] != "--help" && args[first] != "--version" && args[first] != "--wait")
        return Usage(app, UnknownOption(args[first], {"--help", "-h", "--version", "--wait"}));
    if (first < args.size() && !args[first].empty() && args[first][0] != '-' &&
        kestrix::tool::FindCommand(app, args[first]) == nullptr)
        return Usage(app, kestrix::tool::UnknownCommand(app, args[first]));
    std::vector<const char*> utf8;
    for (const std::string& a : args) utf8.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(utf8.size()), utf8.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return Usage(app, ParseErrorText(app, e));
    } catch (const kestrix::tool::UsageError& e) {
        return Usage(app, e.what());
    }
    return kestrix::tool::ExitStatus();
}
