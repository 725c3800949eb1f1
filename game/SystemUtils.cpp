#include "game/SystemUtils.h"

namespace {

SystemUtils* s_instance = nullptr; // not owned

} // namespace

void SystemUtils::setInstance(SystemUtils* instance) { s_instance = instance; }

SystemUtils* SystemUtils::getInstance() { return s_instance; }
