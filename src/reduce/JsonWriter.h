// A small streaming JSON writer: objects, arrays, strings escaped as RFC 8259 asks, numbers
// the same under every locale, and null for a number that is not finite (JSON has none).
#pragma once

#include <string>

class CJsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The key of the next value inside an object.
    void Key(const std::string& key);
    void String(const std::string& value);
    void Number(double value);  // shortest text that reads back to the same double
    void Integer(long long value);
    void Bool(bool value);
    void Null();

    const std::string& Text() const { return m_strText; }

private:
    void BeforeValue();

    std::string m_strText;
    bool m_bNeedComma = false;
};
