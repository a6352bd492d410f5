#pragma once

// The test-support library in one include: the scratch home folder, the allocation counter and
// the file size limit. The processor harness and the literal tank have headers of their own.
#include "AllocationCounter.h"
#include "FileSizeLimit.h"
#include "ScratchHome.h"

#include <juce_audio_processors/juce_audio_processors.h>
