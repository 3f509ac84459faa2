#pragma once

// Shared pieces of the unpacker's unit tests: the pack builder, an input
// that fails on cue, and the captured log.

#include "internal/structures/source.h"
#include "internal/utils/log.h"
#include "tests/support/captured_log.h"
#include "tests/support/faulty_source.h"
#include "tests/support/memory_source.h"
#include "tests/support/pack_builder.h"

namespace brimlow::unpack::testing {

using brimlow::testing::BuildPack;
using brimlow::testing::EmbedPack;
using brimlow::testing::LayOutPack;
using brimlow::testing::PackEntry;

using brimlow::testing::CapturedLog;
using brimlow::testing::FaultySource;
using brimlow::testing::MemorySource;

}  // namespace brimlow::unpack::testing
