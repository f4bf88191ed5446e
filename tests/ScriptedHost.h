// A host for the document whose answers a test scripts and whose messages it records.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doc/DocHost.h"

class CScriptedHost : public CDocHost {
public:
    std::string port;
    std::vector<std::string> messages;   // every OK message box, in order
    std::vector<std::string> questions;  // every Yes/No question, in order
    std::deque<bool> yesNoAnswers;       // answers in order; No when exhausted
    std::deque<std::optional<std::string>> saveNames;  // answers in order; cancel when exhausted
    std::vector<SaveFileRequest> saveRequests;
    // The parameter dialog: the test edits the form and returns OK (true) or Cancel.
    std::function<bool(CParametersForm&)> editParameters;
    // The ROC input: nothing = Cancel, a value = OK with it.
    std::deque<std::optional<double>> rocAnswers;
    int rocDialogs = 0;
    int updates = 0;
    std::vector<std::vector<uint8_t>> clipboard;
    struct Text { int x, y; std::string text; unsigned rgb; };
    std::vector<Text> texts;

    std::string ComPort() const override { return port; }
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        if (yesNoAnswers.empty()) return false;
        bool a = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return a;
    }
    std::optional<std::string> AskSaveFileName(const SaveFileRequest& request) override {
        saveRequests.push_back(request);
        if (saveNames.empty()) return std::nullopt;
        auto a = saveNames.front();
        saveNames.pop_front();
        return a;
    }
    bool EditParameters(CParametersForm& form) override {
        return editParameters ? editParameters(form) : false;
    }
    bool EditRoc(double* roc) override {
        ++rocDialogs;
        if (rocAnswers.empty()) return false;
        auto a = rocAnswers.front();
        rocAnswers.pop_front();
        if (!a) return false;
        *roc = *a;
        return true;
    }
    void UpdateAllViews() override { ++updates; }
    void DrawPictureText(CIntensityBitmap&, int x, int y, const std::string& text,
                         unsigned rgb) override {
        texts.push_back({x, y, text, rgb});
    }
    void SetClipboardDib(const std::vector<uint8_t>& dib) override { clipboard.push_back(dib); }
};
