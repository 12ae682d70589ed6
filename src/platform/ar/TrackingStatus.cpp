/*
 * Translates tracking states to log names and from script words through two constant tables. Both
 * directions read the same rows: nameIn() searches by value and returns the first string,
 * parseIn() searches by the second string and returns the value.
 */
#include "TrackingStatus.h"

#include <array>
#include <utility>

namespace korva::ar {
namespace {

// A new enum value needs a row here and a larger array size; without the row its name is "?" and
// no word parses to it.
constexpr std::array<std::pair<TrackingStatus, std::pair<const char*, const char*>>, 5> kStatuses{{
    {TrackingStatus::NoPose, {"NO_POSE", "no-pose"}},
    {TrackingStatus::Limited, {"LIMITED", "limited"}},
    {TrackingStatus::Detected, {"DETECTED", "detected"}},
    {TrackingStatus::Tracked, {"TRACKED", "tracked"}},
    {TrackingStatus::ExtendedTracked, {"EXTENDED_TRACKED", "extended-tracked"}},
}};

constexpr std::array<std::pair<StatusDetail, std::pair<const char*, const char*>>, 8> kDetails{{
    {StatusDetail::Normal, {"NORMAL", "normal"}},
    {StatusDetail::NotObserved, {"NOT_OBSERVED", "not-observed"}},
    {StatusDetail::Unknown, {"UNKNOWN", "unknown"}},
    {StatusDetail::Initialising, {"INITIALISING", "initialising"}},
    {StatusDetail::Relocalising, {"RELOCALISING", "relocalising"}},
    {StatusDetail::ExcessiveMotion, {"EXCESSIVE_MOTION", "excessive-motion"}},
    {StatusDetail::InsufficientFeatures, {"INSUFFICIENT_FEATURES", "insufficient-features"}},
    {StatusDetail::InsufficientLight, {"INSUFFICIENT_LIGHT", "insufficient-light"}},
}};

template <class Table, class Value>
const char* nameIn(const Table& table, Value value) {
    for (const auto& [v, names] : table)
        if (v == value) return names.first;
    return "?";
}

// Value appears only in the return type and cannot be deduced, so it comes first and callers name
// it. The match is exact: "tracked" gives Tracked, "TRACKED" gives none.
template <class Value, class Table>
std::optional<Value> parseIn(const Table& table, std::string_view word) {
    for (const auto& [v, names] : table)
        if (word == names.second) return v;
    return std::nullopt;
}

}  // namespace

const char* statusName(TrackingStatus status) { return nameIn(kStatuses, status); }
const char* detailName(StatusDetail detail) { return nameIn(kDetails, detail); }
std::optional<TrackingStatus> parseStatus(std::string_view word) { return parseIn<TrackingStatus>(kStatuses, word); }
std::optional<StatusDetail> parseDetail(std::string_view word) { return parseIn<StatusDetail>(kDetails, word); }

}  // namespace korva::ar
