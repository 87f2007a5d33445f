#include "frontend/invocation.h"

#include <string>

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

void Invocation::failNoMemory() {
    constexpr uint32_t kNotEnoughMemory = 8;  // ERROR_NOT_ENOUGH_MEMORY
    fail(Outcome::Access, "not enough memory", kNotEnoughMemory);
}

const std::string& Invocation::text(int k) {
    const std::string* args[] = {&arg1, &arg2, &arg3, &arg4, &arg5};
    if (lostText & (1u << (k - 1)))
        fail(Outcome::Usage, "argument " + std::to_string(k) + " holds characters " + codePageWords() +
                                 " lacks; they were read as ?");
    return *args[k - 1];
}

void Invocation::resultLostText(bool lost) {
    if (lost) fail(Outcome::Access, "the result holds characters " + codePageWords() + " lacks; they are shown as ?");
}

std::string Invocation::codePageWords() const {
    return codePage == 0 ? std::string("the ANSI code page") : "the console's code page " + std::to_string(codePage);
}

}  // namespace batkit
