/*
 * Defines the three notification names; each string equals its constant's identifier.
 */
#include "kiln/audio/ios/KAAudioTypes.h"

const char* const kKAN_BadAlContext = "kKAN_BadAlContext";
const char* const kKAN_AudioManagerInitialised = "kKAN_AudioManagerInitialised";
const char* const kKAN_AsynchLoadComplete = "kKAN_AsynchLoadComplete";
