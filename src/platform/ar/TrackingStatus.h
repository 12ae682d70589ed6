#pragma once
#include <optional>
#include <string_view>

namespace korva::ar {

// How well the AR engine knows where the device is.
enum class TrackingStatus { NoPose, Limited, Detected, Tracked, ExtendedTracked };

// Why the status is what it is. The first five are the ones the floor
// placement reacts to; the rest are the reasons a phone tracker gives for
// limited tracking, and the emulator can be told any of them.
enum class StatusDetail {
    Normal,
    NotObserved,
    Unknown,
    Initialising,
    Relocalising,
    ExcessiveMotion,
    InsufficientFeatures,
    InsufficientLight,
};

struct TrackingState {
    TrackingStatus status = TrackingStatus::NoPose;
    StatusDetail detail = StatusDetail::NotObserved;
    bool operator==(const TrackingState&) const = default;
};

// Names for log lines: "TRACKED", "EXTENDED_TRACKED", "RELOCALISING", ...
const char* statusName(TrackingStatus status);
const char* detailName(StatusDetail detail);

// The words of scripts and commands: "no-pose", "extended-tracked",
// "not-observed", "insufficient-light", ...; none for anything else.
std::optional<TrackingStatus> parseStatus(std::string_view word);
std::optional<StatusDetail> parseDetail(std::string_view word);

}  // namespace korva::ar
