// Nodes that show a text: labels of every kind, and what menu label items hold.
#pragma once

#include <string>

class OWLabelProtocol {
public:
    virtual ~OWLabelProtocol() = default;
    virtual void setString(const std::string& text) = 0;
    virtual std::string string() const = 0;
    // Optional: a zero-terminated UTF-8 string.
    virtual void setCString(const char* text) { setString(text ? text : ""); }
};
