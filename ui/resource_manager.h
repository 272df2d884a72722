// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the layouts and the language file are, and the text of a language key. One per process,
// used on the user-interface thread.

#include "texts/language_file.h"
#include "texts/text_lookup.h"
#include "ui/layout_node.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>

namespace velkaro::ui {

class ResourceManager : public QObject {
    Q_OBJECT
  public:
    static ResourceManager& instance();

    // The folder of the executable, ending in "/".
    static QString instancePath();

    void setResourcePath(const QString& folder); // a trailing "/" is added when missing
    QString resourcePath() const { return resourcePath_; }
    QString resolve(const QString& relative) const { return resourcePath_ + relative; }

    // Reads the index "main.xml": the resource folder is usable when it parses.
    bool loadIndex(const QString& file = QStringLiteral("main.xml"));
    // Reads the language file; on failure the texts held before stay.
    bool loadLanguage(const QString& file = QStringLiteral("lan.xml"));
    bool loadLanguageFromString(const std::string& xml);
    // Reads the language file unless it was the last one read from that folder: a program that
    // read it before building its window, so that each control takes its text once, reads it
    // once.
    bool ensureLanguage(const QString& file = QStringLiteral("lan.xml"));
    // A text query asked before the language file (a window answering some keys itself, tests);
    // keys it does not know still come from the language file. Null: the language file alone.
    void setTextLookup(const TextLookup* lookup);

    QString text(const QString& key) const;
    bool hasText(const QString& key) const;
    // The same texts for core code that takes a TextLookup (stores, key names, formats).
    const TextLookup& texts() const { return view_; }

    // A parsed layout, read once and kept.
    LayoutParseResult layout(const QString& file);
    // Drops a layout that is built once: a later layout() reads it again.
    void forgetLayout(const QString& file) { layouts_.erase(file); }
    void clearLayoutCache() { layouts_.clear(); }
    QString lastError() const { return lastError_; }

    // Icon resource 107 is the program icon.
    QIcon icon(int resourceId) const;

  signals:
    // Texts of language keys may read differently now; controls showing keys redraw.
    void textsChanged();

  private:
    ResourceManager();
    std::u16string lookUp(std::string_view key) const;
    class View final : public TextLookup {
      public:
        explicit View(const ResourceManager& owner) : owner_(owner) {}
        std::u16string text(std::string_view key) const override { return owner_.lookUp(key); }

      private:
        const ResourceManager& owner_;
    };
    View view_{*this};
    QString resourcePath_;
    LanguageFile language_;
    mutable std::map<int, QIcon> icons_;
    QString languageRead_; // the file language_ holds, empty after a string or a failed read
    const TextLookup* lookup_ = nullptr;
    std::map<QString, std::shared_ptr<const LayoutNode>> layouts_;
    QString lastError_;
};

} // namespace velkaro::ui
