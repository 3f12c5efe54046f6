#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/project_database_foundation.hpp"
#include "support/temp_dir.hpp"
#include "support/file_layout.hpp"
#include "support/tsvo_process.hpp"

namespace tsvo::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using tsvo::testing::start_process;
using tsvo::testing::TempDir;
using tsvo::testing::write_file;

// Relative path ("/"-separated) -> content of every regular file under a
// folder, its .tsvo folder left out.
using tsvo::testing::Layout;
using tsvo::testing::read_all;

const std::string INTERRUPTED = "Interrupted before it finished.";
const std::string COPY_TEMPORARY = ".tsvo-copy-";

using tsvo::testing::Exit;
using tsvo::testing::finish;

Exit run(const QStringList& arguments)
{
    return finish(*start_process(arguments));
}

QString text(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

bool is_there(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The hidden name a copy is written under until it is whole.
bool is_copy_temporary(const fs::path& path)
{
    const std::string name = path.filename().string();
    return name.size() == COPY_TEMPORARY.size() + 32 && name.starts_with(COPY_TEMPORARY)
           && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(COPY_TEMPORARY.size()), name.end(),
                          [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool holds_copy_temporary(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (is_copy_temporary(it->path())) {
            return true;
        }
    }
    return false;
}

// Content of its own for every file: its name, then pseudo-random bytes.
std::string content_of(const std::string& name, std::size_t size, std::mt19937_64& random)
{
    std::string content = name + "\n";
    content.reserve(size);
    while (content.size() < size) {
        const std::uint64_t word = random();
        content.append(reinterpret_cast<const char*>(&word), std::min<std::size_t>(8, size - content.size()));
    }
    return content;
}

// One file a plan places, in the order the application places them.
struct Step {
    bool move = false;
    fs::path source;
    std::string source_relative;   // in the card folder for a copy, in the project for a move
    std::string destination;       // project-relative
    std::string content;
    bool large = false;
};

// When a run is killed: as soon as `after` files are at their
// destinations, or (while the next 20 are placed) only once a copy's
// temporary, or a moved file at both of its names, is seen.
enum class Wait { placed, copy_under_way, move_under_way };

struct Moment {
    std::string what;
    std::size_t after = 0;
    Wait wait = Wait::placed;
};

// A camera card of 300 files outside the project (every 15th a clip of
// 1-2 MB, so kills land inside copies, the others a few KB) and 100
// files in a folder inside the project: one plan copies the card and
// moves the folder. `tsvo assign apply` of that plan is killed by SIGKILL
// at moments spread over its run (each time in a fresh project); then no
// file may be lost or half there under its real name, the project must
// open, a new preview must pass over what was placed and offer the rest,
// and applying that must finish the work and close the killed operation.
class AssignKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::mt19937_64 random(20240611);
        for (int index = 0; index < 300; ++index) {
            const bool clip = index % 15 == 7;
            char name[32];
            std::snprintf(name, sizeof name, "CARD_A/C%04d.%s", index, clip ? "mov" : "wav");
            const std::size_t size = clip ? 1'000'000 + static_cast<std::size_t>(index) * 3'000
                                          : 2'000 + static_cast<std::size_t>(index * 37 % 4'000);
            card_files[name] = content_of(name, size, random);
            write_file(card / name, card_files.at(name));
        }
        for (int index = 0; index < 100; ++index) {
            char name[32];
            std::snprintf(name, sizeof name, "incoming/N%04d.txt", index);
            moved_files[name] = content_of(name, 1'000 + static_cast<std::size_t>(index * 53 % 5'000), random);
        }
    }

    // A new project holding the folder of files to move.
    void fresh_project()
    {
        project_dir = std::make_unique<TempDir>();
        project = foundation.create(project_dir->path(), "Card Day");
        for (const auto& [name, content] : moved_files) {
            write_file(root() / name, content);
        }
    }

    const fs::path& root() const { return project_dir->path(); }

    // `tsvo assign preview --json` of the card and the folder to move.
    json preview() const
    {
        const Exit preview = run({"assign", "preview", text(root()), text(card / "CARD_A"), text(root() / "incoming"),
                                  "--json"});
        EXPECT_EQ(preview.status, 0) << preview.err;
        return preview.status == 0 ? json::parse(preview.out) : json::array();
    }

    QString save(const json& plan) const
    {
        const fs::path file = plans / ("plan-" + std::to_string(++saved) + ".json");
        write_file(file, plan.dump());
        return text(file);
    }

    // The files the plan places, each with the content it started with.
    std::vector<Step> steps_of(const json& plan) const
    {
        std::vector<Step> steps;
        for (const json& proposal : plan) {
            const std::string action = proposal.at("action").get<std::string>();
            if (action != "Copy" && action != "Move") {
                continue;
            }
            Step step{.move = action == "Move",
                      .source = proposal.at("source").get<std::string>(),
                      .destination = proposal.at("destination_relative").get<std::string>()};
            const fs::path from = step.move ? root() : card.path();
            step.source_relative = step.source.lexically_relative(from).generic_string();
            const Layout& originals = step.move ? moved_files : card_files;
            const auto original = originals.find(step.source_relative);
            if (original == originals.end()) {
                ADD_FAILURE() << action << " of a file the fixture never made: " << step.source;
                continue;
            }
            step.content = original->second;
            step.large = step.content.size() > 500'000;
            steps.push_back(std::move(step));
        }
        return steps;
    }

    std::vector<db::Row> history(const std::string& sql) const
    {
        return foundation.connect(project, "history.db", [&](db::Connection& c) { return c.query(sql); });
    }

    // Status of every smart-assign operation, oldest first.
    std::vector<std::string> assign_operations() const
    {
        std::vector<std::string> statuses;
        for (const auto& row : history("SELECT status FROM operations WHERE kind = 'smart-assign' ORDER BY id")) {
            statuses.push_back(row[0].as_string());
        }
        return statuses;
    }

    void expect_card_untouched() const
    {
        const Layout now = tsvo::testing::layout_of(card.path());
        EXPECT_EQ(now.size(), card_files.size()) << "the card gained or lost files";
        for (const auto& [name, content] : card_files) {
            const auto found = now.find(name);
            EXPECT_TRUE(found != now.end() && found->second == content) << "card file " << name << " was changed";
        }
    }

    struct Found {
        std::vector<const Step*> at_both_names;   // moved files at their source and destination
        std::set<std::string> placed;             // destinations holding their file
        int temporaries = 0;
    };

    // Every file of the plan whole at its source, its destination or both,
    // nothing partial or foreign under a real name; hidden copy
    // temporaries are counted, and only allowed in receiving folders.
    Found check_files(const std::vector<Step>& steps) const
    {
        expect_card_untouched();
        const Layout now = tsvo::testing::layout_of(root());
        Found found;
        std::set<std::string> accounted;
        std::set<std::string> receiving;
        for (const Step& step : steps) {
            receiving.insert(fs::path(step.destination).parent_path().generic_string());
            const auto at_destination = now.find(step.destination);
            const bool placed = at_destination != now.end();
            if (placed) {
                accounted.insert(step.destination);
                found.placed.insert(step.destination);
                EXPECT_EQ(at_destination->second.size(), step.content.size())
                    << step.destination << " is not whole (from " << step.source_relative << ")";
                EXPECT_TRUE(at_destination->second == step.content)
                    << step.destination << " does not hold " << step.source_relative;
            }
            if (!step.move) {
                continue;
            }
            const auto at_source = now.find(step.source_relative);
            if (at_source != now.end()) {
                accounted.insert(step.source_relative);
                EXPECT_TRUE(at_source->second == step.content) << "moved file " << step.source_relative << " changed";
                if (placed) {
                    found.at_both_names.push_back(&step);
                }
            } else {
                EXPECT_TRUE(placed) << "moved file " << step.source_relative << " is at neither of its names";
            }
        }
        for (const auto& [path, content] : now) {
            if (accounted.contains(path)) {
                continue;
            }
            if (is_copy_temporary(path) && receiving.contains(fs::path(path).parent_path().generic_string())) {
                ++found.temporaries;
            } else {
                ADD_FAILURE() << "a file no plan placed there: " << path << " (" << content.size() << " bytes)";
            }
        }
        EXPECT_LE(found.at_both_names.size(), 1u) << "more than one moved file is at both of its names";
        return found;
    }

    // Starts the application of `plan`, follows its files arriving and
    // kills it at `moment`; says what was under way then.
    std::string kill_at(const QString& plan, const std::vector<Step>& steps, const Moment& moment) const
    {
        auto child = start_process({"assign", "apply", text(root()), plan});
        const auto deadline = steady_clock::now() + std::chrono::seconds(120);
        std::size_t placed = 0;
        std::string under_way;
        while (steady_clock::now() < deadline) {
            while (placed < steps.size() && is_there(root() / steps[placed].destination)) {
                ++placed;
            }
            if (placed >= moment.after) {
                const bool gave_up = placed >= moment.after + 20 || placed == steps.size();
                if (moment.wait == Wait::placed) {
                    break;
                }
                if (moment.wait == Wait::copy_under_way && placed < steps.size() && !steps[placed].move
                    && holds_copy_temporary((root() / steps[placed].destination).parent_path())) {
                    under_way = ", copying " + steps[placed].source_relative
                                + (steps[placed].large ? " (a large clip)" : "");
                    break;
                }
                if (moment.wait == Wait::move_under_way && placed > 0 && steps[placed - 1].move
                    && is_there(steps[placed - 1].source)) {
                    under_way = ", moving " + steps[placed - 1].source_relative;
                    break;
                }
                if (gave_up) {
                    under_way = ", not caught at the moment waited for";
                    break;
                }
            }
            if (child->waitForFinished(0)) {
                return "the application ended before the kill (" + std::to_string(placed) + " files placed)";
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        child->kill();
        const Exit killed = finish(*child);
        if (child->exitStatus() == QProcess::NormalExit) {
            return "the application ended (status " + std::to_string(killed.status) + ") before the kill, "
                   + std::to_string(placed) + " files placed";
        }
        return "killed with " + std::to_string(placed) + " of " + std::to_string(steps.size()) + " files placed"
               + under_way;
    }

    // Fresh project, one preview, an application killed at `moment` of
    // it, then the checks and the finishing run.
    void kill_and_finish(const std::function<Moment(const std::vector<Step>&)>& moment_of)
    {
        fresh_project();
        const json plan = preview();
        const std::vector<Step> steps = steps_of(plan);
        ASSERT_EQ(steps.size(), 400u);
        const Moment moment = moment_of(steps);
        SCOPED_TRACE("kill " + moment.what);
        const std::string outcome = kill_at(save(plan), steps, moment);
        SCOPED_TRACE(outcome);

        const std::vector<std::string> after_kill = assign_operations();
        ASSERT_LE(after_kill.size(), 1u);
        const std::string killed_status = after_kill.empty() ? "" : after_kill[0];
        const Found found = check_files(steps);
        std::cout << "[ kill     ] " << moment.what << ": " << outcome << "; operation "
                  << (killed_status.empty() ? "never begun" : killed_status) << ", " << found.placed.size()
                  << " destinations whole, " << found.at_both_names.size() << " moved file(s) at both names, "
                  << found.temporaries << " copy temporar" << (found.temporaries == 1 ? "y" : "ies") << " left\n";
        if (!found.placed.empty() && found.placed.size() < steps.size()) {
            EXPECT_EQ(killed_status, "running") << "files were placed and the operation says otherwise";
        }

        const Exit open = run({"open", text(root())});
        EXPECT_EQ(open.status, 0) << open.err;

        // A new preview: what is placed is passed over, the rest offered.
        const std::set<std::string> both_names = [&] {
            std::set<std::string> names;
            for (const Step* step : found.at_both_names) {
                names.insert(step->source.string());
            }
            return names;
        }();
        json again = preview();
        std::map<std::string, const Step*> by_source;
        for (const Step& step : steps) {
            by_source[step.source.string()] = &step;
        }
        json rest = json::array();
        int still_to_place = 0;
        for (const json& proposal : again) {
            const std::string source = proposal.at("source").get<std::string>();
            const std::string action = proposal.at("action").get<std::string>();
            const std::string state = proposal.at("state").get<std::string>();
            const auto step = by_source.find(source);
            if (step == by_source.end()) {
                ADD_FAILURE() << "the new preview proposes for " << source << ", no file of the plan";
                continue;
            }
            const Step& was = *step->second;
            EXPECT_EQ(proposal.at("destination_relative").get<std::string>(), was.destination) << source;
            if (action == "Conflict") {
                // Only a file killed mid-move, whole under both names, may
                // be held back; it is left out so the rest can be applied
                // (the application refuses a plan with any conflict).
                EXPECT_TRUE(both_names.contains(source)) << "the new preview sees a conflict at " << was.destination;
                std::cout << "[ kill     ] " << was.source_relative << " is a conflict, left at both names\n";
                continue;
            }
            if (found.placed.contains(was.destination)) {
                EXPECT_EQ(action, "Ignore") << was.destination << " is whole already";
                EXPECT_EQ(state, "duplicate") << was.destination;
            } else {
                EXPECT_EQ(action, was.move ? "Move" : "Copy") << source;
                ++still_to_place;
            }
            rest.push_back(proposal);
        }
        // Moved files no longer at their source are not offered again.
        for (const Step& step : steps) {
            const bool offered = std::any_of(again.begin(), again.end(), [&](const json& proposal) {
                return proposal.at("source").get<std::string>() == step.source.string();
            });
            const bool gone = step.move && !is_there(step.source);
            EXPECT_EQ(offered, !gone) << step.source_relative << (gone ? " was moved but is" : " is not")
                                      << " in the new preview";
        }

        if (still_to_place > 0) {
            const Exit finished = run({"assign", "apply", text(root()), save(rest)});
            EXPECT_EQ(finished.status, 0) << finished.err;
        } else {
            // Nothing left to apply: a scan takes the lock and closes the
            // interrupted operation instead.
            const Exit scan = run({"scan", text(root())});
            EXPECT_EQ(scan.status, 0) << scan.err;
        }

        // Every file at its destination now; the card as it was; a moved
        // file left at both names keeps its source too.
        expect_card_untouched();
        const Layout now = tsvo::testing::layout_of(root());
        for (const Step& step : steps) {
            const auto at = now.find(step.destination);
            EXPECT_TRUE(at != now.end() && at->second == step.content)
                << step.destination << " is not whole after the finishing run";
            if (step.move) {
                EXPECT_EQ(now.contains(step.source_relative), both_names.contains(step.source.string()))
                    << step.source_relative;
            }
        }

        const std::vector<std::string> statuses = assign_operations();
        EXPECT_TRUE(std::none_of(statuses.begin(), statuses.end(), [](const auto& s) { return s == "running"; }));
        for (const auto& row : history("SELECT serial, kind FROM operations WHERE status = 'running'")) {
            ADD_FAILURE() << row[1].as_string() << " " << row[0].as_string() << " is still running";
        }
        if (killed_status == "running") {
            const auto killed = history("SELECT status, IFNULL(error_message, '') FROM operations "
                                        "WHERE kind = 'smart-assign' ORDER BY id LIMIT 1");
            ASSERT_EQ(killed.size(), 1u);
            EXPECT_EQ(killed[0][0].as_string(), "failed");
            EXPECT_EQ(killed[0][1].as_string(), INTERRUPTED);
        }
        if (still_to_place > 0) {
            ASSERT_FALSE(statuses.empty());
            EXPECT_EQ(statuses.back(), "completed");
        }
        ++rounds;
        interrupted += killed_status == "running";
    }

    TempDir card;
    TempDir plans;
    Layout card_files;    // in the card folder
    Layout moved_files;   // in the project
    std::unique_ptr<TempDir> project_dir;
    db::ProjectDatabaseFoundation foundation;
    Project project;
    mutable int saved = 0;
    int rounds = 0;
    int interrupted = 0;
};

// The index of the n-th step (from 0) that `is`, or the last step.
std::size_t nth(const std::vector<Step>& steps, std::size_t n, const std::function<bool(const Step&)>& is)
{
    for (std::size_t index = 0; index < steps.size(); ++index) {
        if (is(steps[index]) && n-- == 0) {
            return index;
        }
    }
    return steps.size() - 1;
}

bool large_copy(const Step& step)
{
    return !step.move && step.large;
}

bool moves(const Step& step)
{
    return step.move;
}

TEST_F(AssignKillTest, AKilledApplicationLosesNoFileAndTheNextOneFinishesIt)
{
    // One uninterrupted run first: the plan is all copies and moves, and
    // they all arrive.
    fresh_project();
    const json plan = preview();
    const std::vector<Step> steps = steps_of(plan);
    ASSERT_EQ(steps.size(), 400u);
    ASSERT_EQ(std::count_if(steps.begin(), steps.end(), moves), 100);
    ASSERT_EQ(std::count_if(steps.begin(), steps.end(), large_copy), 20);
    const auto start = steady_clock::now();
    const Exit whole = run({"assign", "apply", text(root()), save(plan)});
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Found found = check_files(steps);
    EXPECT_EQ(found.placed.size(), steps.size());
    EXPECT_TRUE(found.at_both_names.empty());
    EXPECT_EQ(found.temporaries, 0);
    EXPECT_EQ(assign_operations(), std::vector<std::string>{"completed"});
    std::cout << "[ kill     ] one uninterrupted application took " << took.count() << " ms\n";
    ASSERT_FALSE(HasFailure());

    using Steps = std::vector<Step>;
    const std::vector<std::function<Moment(const Steps&)>> moments = {
        [](const Steps& s) {
            return Moment{"inside the first large copy", nth(s, 0, large_copy), Wait::copy_under_way};
        },
        [](const Steps& s) { return Moment{"once a quarter of the files are placed", s.size() / 4, Wait::placed}; },
        [](const Steps& s) {
            return Moment{"inside a late large copy", nth(s, 14, large_copy), Wait::copy_under_way};
        },
        [](const Steps& s) {
            return Moment{"inside a move halfway through the moves", nth(s, 49, moves) + 1, Wait::move_under_way};
        },
        [](const Steps& s) {
            return Moment{"once nine tenths of the files are placed", s.size() * 9 / 10, Wait::placed};
        },
        // Between the last file and the operation's completion.
        [](const Steps& s) { return Moment{"once every file is placed", s.size(), Wait::placed}; },
    };
    for (const auto& moment : moments) {
        kill_and_finish(moment);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GE(interrupted, 4) << "too few kills landed while the application was running";
}

} // namespace
} // namespace tsvo::cli
