/*
 * Keeps the current platform-services object; a null setting brings the built-in do-nothing base
 * instance back.
 */
#include "game/SystemUtils.h"

namespace {

SystemUtils standIn;
SystemUtils* s_instance = &standIn; // not owned

} // namespace

void SystemUtils::setInstance(SystemUtils* instance) { s_instance = instance ? instance : &standIn; }

SystemUtils* SystemUtils::getInstance() { return s_instance; }
