#pragma once

#include <cstdint>
#include <string>

#include "inspection/input_kind.h"
#include "job/command_builder.h"

// Room reserved for each written file's headers: RIFF/RF64, ds64, an extensible "fmt " and the writer's own chunks.
constexpr uint64_t kWavHeaderAllowance = 1024;

// Bytes the job's files will take: duration x channels written x bytes per sample x rate, plus each file's headers.
// RF64 writes every channel of the layout into one file, per-channel mode one file per ticked channel.
uint64_t EstimateOutputBytes(const JobSettings& settings, const InputTiming& timing);

// "512 bytes", "12.0 KB", "1.2 GB": binary multiples, one decimal, as Explorer shows sizes.
std::wstring HumanBytes(uint64_t bytes);

// The box text when the estimate does not fit, empty when it does. `atLeast`: the estimate follows from a duration
// that is only a lower bound, so the output needs this much or more.
std::wstring SpaceRefusal(uint64_t needed, uint64_t available, bool atLeast = false);
