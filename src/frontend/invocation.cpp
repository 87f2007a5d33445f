#include "frontend/invocation.h"

namespace batkit {

void Invocation::fail(Outcome outcome, std::string what, uint32_t systemError) {
    failure.note(outcome, std::move(what), systemError);
}

void Invocation::failSystem(std::string what, uint32_t systemError) {
    failure.noteSystem(std::move(what), systemError);
}

void Invocation::failFile(const char* verb, const std::string& name, uint32_t systemError) {
    failure.noteFile(verb, name, systemError);
}

}  // namespace batkit
