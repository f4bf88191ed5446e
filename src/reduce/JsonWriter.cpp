/*
 * Builds JSON by appending to one string, with a single flag that tells whether the next value
 * needs a comma before it. Values and opening brackets pass through BeforeValue; openings and keys
 * clear the flag, and closings set it. Nesting is not tracked, so the caller must pair each Begin
 * with its End and give a key before each value in an object.
 */
#include "JsonWriter.h"

#include <charconv>
#include <cmath>

void CJsonWriter::BeforeValue() {
    if (m_bNeedComma) m_strText += ',';
    m_bNeedComma = true;
}

void CJsonWriter::BeginObject() {
    BeforeValue();
    m_strText += '{';
    m_bNeedComma = false;
}

void CJsonWriter::EndObject() {
    m_strText += '}';
    m_bNeedComma = true;
}

void CJsonWriter::BeginArray() {
    BeforeValue();
    m_strText += '[';
    m_bNeedComma = false;
}

void CJsonWriter::EndArray() {
    m_strText += ']';
    m_bNeedComma = true;
}

void CJsonWriter::Key(const std::string& key) {
    String(key);
    m_strText += ':';
    // String has just set the flag; left set, it would put a comma between the colon and the
    // value.
    m_bNeedComma = false;
}

void CJsonWriter::String(const std::string& value) {
    BeforeValue();
    m_strText += '"';
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': m_strText += "\\\""; break;
            case '\\': m_strText += "\\\\"; break;
            case '\n': m_strText += "\\n"; break;
            case '\r': m_strText += "\\r"; break;
            case '\t': m_strText += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char* const hex = "0123456789abcdef";
                    m_strText += "\\u00";
                    m_strText += hex[c >> 4];
                    m_strText += hex[c & 15];
                } else {
                    m_strText += ch;
                }
        }
    }
    m_strText += '"';
}

void CJsonWriter::Number(double value) {
    // Tested before BeforeValue, since Null writes its own comma.
    if (!std::isfinite(value)) {
        Null();
        return;
    }
    BeforeValue();
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    m_strText.append(buf, r.ptr);
}

void CJsonWriter::Integer(long long value) {
    BeforeValue();
    m_strText += std::to_string(value);
}

void CJsonWriter::Bool(bool value) {
    BeforeValue();
    m_strText += value ? "true" : "false";
}

void CJsonWriter::Null() {
    BeforeValue();
    m_strText += "null";
}
