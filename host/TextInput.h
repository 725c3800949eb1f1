// What a view that takes typed text answers, shaped after the platform's key-input protocol: text
// typed (UTF-8), the deletion key, and text being composed by an input method.
#pragma once

#include <string>

namespace host {

class TextInput {
public:
    virtual ~TextInput() = default;
    virtual void insertText(const std::string& utf8) = 0;
    virtual void deleteBackward() = 0;
    // Text under composition; replaced by the next call, committed by unmarkText.
    virtual void setMarkedText(const std::string& utf8) = 0;
    virtual void unmarkText() = 0;
    virtual bool hasText() { return false; }
};

} // namespace host
