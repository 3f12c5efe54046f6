/*
 * Checks which recovery candidates a filter lets through and how the filter is written out as
 * JSON. Three fixed candidates go through a table of filters, and the names that survive are
 * compared in order. Text fields come in two kinds: some match on a contained part, others only on
 * the whole value, both ignoring case. A blank text counts as unset in matching, and an empty one
 * is stored as null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/recovery/recovery_filter.hpp"

namespace tsvo {
namespace {

// A deleted file from a trash, an asset found by the smart search and a
// carved item: the three shapes of candidate a filter meets.
std::vector<RecoveryCandidate> candidates()
{
    // The values are chosen for the table below. Sizes 500, 40 and 106 lie apart so that a bound
    // can fall exactly on one of them. Only the first candidate has a deletion time, in the last
    // microsecond of its day, so an inclusive end date has to cover that whole day. The first two
    // share a drive, and the third is on another.
    return {
        RecoveryCandidate{.source_drive = "/ [device 2049]",
                          .original_name = "Clip.MOV",
                          .original_folder = "Footage/Day 1",
                          .hierarchy_relative = "Footage/Day 1/Clip.MOV",
                          .deleted_at = "2026-03-01T23:59:59.999999+00:00",
                          .size = 500,
                          .extension = ".mov",
                          .file_type = "Video",
                          .status = "Recoverable"},
        RecoveryCandidate{.source_drive = "/ [device 2049]",
                          .original_name = "B.wav",
                          .original_folder = "Audio",
                          .hierarchy_relative = "Audio/B.wav",
                          .size = 40,
                          .extension = ".wav",
                          .file_type = "Audio",
                          .status = "Missing Source"},
        RecoveryCandidate{.source_drive = "/ [device 64768]",
                          .original_name = "Recovered_000000001000.jpg",
                          .original_folder = "Signature Scan",
                          .hierarchy_relative = "Recovered/JPG/Recovered_000000001000.jpg",
                          .size = 106,
                          .extension = ".jpg",
                          .file_type = "Image",
                          .status = "Carved",
                          .offset = 4096,
                          .length = 106},
    };
}

TEST(RecoveryFilter, EverySetFieldMustHold)
{
    // The names in `kept` must stand in the order of candidates(), because the vectors are
    // compared element by element.
    struct Case {
        const char* name;
        RecoveryFilter filter;
        std::vector<std::string> kept; // original names
    };
    const std::vector<std::string> all = {"Clip.MOV", "B.wav", "Recovered_000000001000.jpg"};
    // Any date bound drops candidates without a deletion time, even one that the first candidate
    // meets. A minimum of 106 keeps 106 and 500, and a maximum of 106 keeps 40 and 106, so both
    // bounds are inclusive. In the last case drive 2049 leaves Clip.MOV and B.wav, the extension
    // leaves B.wav, and its size of 40 misses the minimum of 41, so nothing is left.
    const std::vector<Case> cases = {
        {"nothing set", {}, all},
        {"empty texts count as not set",
         {.date_from = "", .date_to = "", .folder = "", .drive = "", .extension = " ", .file_type = "",
          .project = "", .status = ""},
         all},
        {"extension without its dot", {.extension = "mov"}, {"Clip.MOV"}},
        {"extension in upper case with its dot", {.extension = ".MOV"}, {"Clip.MOV"}},
        {"extension with blanks", {.extension = " jpg "}, {"Recovered_000000001000.jpg"}},
        {"extension is compared whole", {.extension = "mo"}, {}},
        {"folder is contained, any case", {.folder = "day 1"}, {"Clip.MOV"}},
        {"drive is contained", {.drive = "DEVICE 2049"}, {"Clip.MOV", "B.wav"}},
        {"project path is contained", {.project = "recovered/jpg"}, {"Recovered_000000001000.jpg"}},
        {"type is equal, any case", {.file_type = "audio"}, {"B.wav"}},
        {"type is not contained", {.file_type = "Aud"}, {}},
        {"status is equal, any case", {.status = "missing source"}, {"B.wav"}},
        {"minimum equal to a size keeps it", {.minimum_size = 106}, {"Clip.MOV", "Recovered_000000001000.jpg"}},
        {"maximum equal to a size keeps it", {.maximum_size = 106}, {"B.wav", "Recovered_000000001000.jpg"}},
        {"both bounds on one size", {.minimum_size = 40, .maximum_size = 40}, {"B.wav"}},
        {"a date bound keeps only deleted files", {.date_from = "2026-01-01"}, {"Clip.MOV"}},
        {"date bounds are inclusive", {.date_from = "2026-03-01", .date_to = "2026-03-01"}, {"Clip.MOV"}},
        {"after the last day", {.date_to = "2026-02-28"}, {}},
        {"before the first day", {.date_from = "2026-03-02"}, {}},
        {"several fields at once", {.drive = "2049", .extension = "wav", .minimum_size = 41}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> kept;
        // The candidates are built afresh for each filter, so no case can affect the next.
        for (const RecoveryCandidate& candidate : candidates()) {
            if (recovery::passes_filter(c.filter, candidate)) {
                kept.push_back(candidate.original_name.toStdString());
            }
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(RecoveryFilter, StoredAsTheTenFieldsWithKeysSortedAndUnsetOnesNull)
{
    // Unset fields are written as null rather than left out, so the text has the same ten keys
    // whatever is set.
    EXPECT_EQ(recovery::filter_json({}),
              "{\"date_from\":null,\"date_to\":null,\"drive\":null,\"extension\":null,\"file_type\":null,"
              "\"folder\":null,\"maximum_size\":null,\"minimum_size\":null,\"project\":null,\"status\":null}");
    // An empty date_to is stored as null, but a minimum_size of 0 stays 0: zero is a set bound.
    // The initialisers follow the order of the struct's fields, as C++ requires, while the JSON
    // keys are in alphabetical order.
    EXPECT_EQ(recovery::filter_json({.date_from = "2026-03-01", .date_to = "", .folder = "Day", .drive = "dev",
                                     .extension = "mov", .file_type = "Video", .project = "Footage",
                                     .minimum_size = 0, .maximum_size = 9, .status = "Carved"}),
              "{\"date_from\":\"2026-03-01\",\"date_to\":null,\"drive\":\"dev\",\"extension\":\"mov\","
              "\"file_type\":\"Video\",\"folder\":\"Day\",\"maximum_size\":9,\"minimum_size\":0,"
              "\"project\":\"Footage\",\"status\":\"Carved\"}");
}

} // namespace
} // namespace tsvo
