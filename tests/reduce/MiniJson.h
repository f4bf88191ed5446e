// A strict little JSON reader for the tests: it refuses what RFC 8259 refuses (trailing
// commas, bare words, unescaped control characters, text after the value) and hands back a
// tree to look values up in.
#pragma once

#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Turns JSON text into a tree of SJson nodes by recursive descent. Parse runs one CMiniJson over
// the text; its Value picks a branch by the next character and calls itself for array items and
// object members, while one shared position moves forward through the helpers. A failure anywhere
// returns false up the chain, and Parse then drops the partly built tree and gives nullopt.
// Lookups chain without checks, because a missing key or index yields a shared null node.
struct SJson {
    enum EType { kNull, kBool, kNumber, kString, kArray, kObject } eType = kNull;
    bool b = false;
    double d = 0.0;
    std::string s;
    std::vector<SJson> a;
    std::map<std::string, SJson> o;

    const SJson& operator[](const std::string& key) const {
        static const SJson none;
        const auto it = o.find(key);
        return it == o.end() ? none : it->second;
    }
    const SJson& operator[](size_t i) const {
        static const SJson none;
        return i < a.size() ? a[i] : none;
    }
    // Tells a missing key from one present with the value null; operator[] gives a kNull node for
    // both.
    bool Has(const std::string& key) const { return o.count(key) != 0; }
};

class CMiniJson {
public:
    static std::optional<SJson> Parse(const std::string& text) {
        CMiniJson p(text);
        SJson v;
        if (!p.Value(&v)) return std::nullopt;
        p.Space();
        // Only whitespace may follow the value: "1 2" stops at the 2 and is refused.
        if (p.m_pos != text.size()) return std::nullopt;
        return v;
    }

private:
    explicit CMiniJson(const std::string& t) : m_t(t) {}
    void Space() {
        while (m_pos < m_t.size() && (m_t[m_pos] == ' ' || m_t[m_pos] == '\n' ||
                                      m_t[m_pos] == '\r' || m_t[m_pos] == '\t'))
            ++m_pos;
    }
    // Whitespace before the character is skipped even when the match fails, so callers need not
    // skip it themselves.
    bool Eat(char c) {
        Space();
        if (m_pos < m_t.size() && m_t[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // The position moves only on a full match, so Value can try one word after another from the
    // same place. compare needs m_pos within the text, which Value has checked.
    bool Word(const char* w) {
        const std::string s(w);
        if (m_t.compare(m_pos, s.size(), s) != 0) return false;
        m_pos += s.size();
        return true;
    }
    bool String(std::string* out) {
        if (!Eat('"')) return false;
        while (m_pos < m_t.size()) {
            const char c = m_t[m_pos++];
            if (c == '"') return true;
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed
            // and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (m_pos >= m_t.size()) return false;
            const char e = m_t[m_pos++];
            switch (e) {
                case '"': *out += '"'; break;
                case '\\': *out += '\\'; break;
                case '/': *out += '/'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'u': {
                    if (m_pos + 4 > m_t.size()) return false;
                    unsigned v = 0;
                    const auto r =
                        std::from_chars(m_t.data() + m_pos, m_t.data() + m_pos + 4, v, 16);
                    // All four characters must be hex digits: "0041" gives 'A', while "41" and a
                    // quote stops from_chars early and fails.
                    if (r.ptr != m_t.data() + m_pos + 4 || v > 0x7f)
                        return false;  // ASCII is enough here
                    *out += static_cast<char>(v);
                    m_pos += 4;
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    bool Value(SJson* v) {
        Space();
        if (m_pos >= m_t.size()) return false;
        const char c = m_t[m_pos];
        if (c == '{') {
            ++m_pos;
            v->eType = SJson::kObject;
            if (Eat('}')) return true;
            do {
                std::string key;
                SJson item;
                if (!String(&key) || !Eat(':') || !Value(&item)) return false;
                // A repeated key keeps its last value.
                v->o[key] = std::move(item);
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            ++m_pos;
            v->eType = SJson::kArray;
            if (Eat(']')) return true;
            // A comma must lead to another item: in "[1,]" Value meets the ']' and fails.
            do {
                SJson item;
                if (!Value(&item)) return false;
                v->a.push_back(std::move(item));
            } while (Eat(','));
            return Eat(']');
        }
        if (c == '"') {
            v->eType = SJson::kString;
            return String(&v->s);
        }
        if (Word("true")) {
            v->eType = SJson::kBool;
            v->b = true;
            return true;
        }
        if (Word("false")) {
            v->eType = SJson::kBool;
            return true;
        }
        if (Word("null")) {
            v->eType = SJson::kNull;
            return true;
        }
        // A number: -?digits[.digits][e[+-]digits], no leading '+', no bare '.'.
        const size_t start = m_pos;
        if (m_pos < m_t.size() && m_t[m_pos] == '-') ++m_pos;
        // from_chars would also accept "inf" and "nan"; requiring a digit here keeps them out.
        if (m_pos >= m_t.size() || !isdigit(static_cast<unsigned char>(m_t[m_pos]))) return false;
        // Reads again from start so the sign counts: for "-2.5," it gives -2.5 and leaves the
        // position on the comma. A number out of double's range, such as 1e999, sets ec and is
        // refused.
        const auto r = std::from_chars(m_t.data() + start, m_t.data() + m_t.size(), v->d);
        if (r.ec != std::errc()) return false;
        m_pos = static_cast<size_t>(r.ptr - m_t.data());
        v->eType = SJson::kNumber;
        return true;
    }

    const std::string& m_t;
    size_t m_pos = 0;
};
