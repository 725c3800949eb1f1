// The interface of nodes that show a text string.
#pragma once

#include <string>

namespace kiln {

class LabelProtocol {
public:
    virtual ~LabelProtocol() = default;
    virtual void setString(const std::string& text) = 0;
    virtual const std::string& getString() const = 0;
};

} // namespace kiln
