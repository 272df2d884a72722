// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/resource_manager.h"

#include "ui/skin_images.h"

#include <QCoreApplication>

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace velkaro::ui {

// Finds resources under one folder and keeps what it built from them: parsed layouts by file name
// and icons by id. A text is asked of the optional lookup first and then of the language file, and
// a change of either source emits textsChanged so that controls can redraw. The first call creates
// the manager, whose default folder comes from the application's directory, so the application
// object has to exist before it.
ResourceManager& ResourceManager::instance() {
    static ResourceManager manager;
    return manager;
}

ResourceManager::ResourceManager() {
    setResourcePath(instancePath() + QStringLiteral("res/"));
}

QString ResourceManager::instancePath() {
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

void ResourceManager::setResourcePath(const QString& folder) {
    resourcePath_ = folder;
    if (!resourcePath_.isEmpty() && !resourcePath_.endsWith(QLatin1Char('/')))
        resourcePath_ += QLatin1Char('/');
    // Both caches are keyed without the folder, so entries from the old one would otherwise answer
    // for the new.
    layouts_.clear();
    icons_.clear();
}

bool ResourceManager::loadIndex(const QString& file) {
    // The parsed index stays in the layout cache: a later layout() for the same name reads no
    // file.
    const auto parsed = layout(file);
    return static_cast<bool>(parsed);
}

bool ResourceManager::loadLanguage(const QString& file) {
    const bool ok = language_.loadFile(resolve(file).toStdString());
    if (!ok) lastError_ = file + QStringLiteral(": cannot be read");
    // Cleared on failure, so the next ensureLanguage tries the file again.
    languageRead_ = ok ? resolve(file) : QString();
    emit textsChanged();
    return ok;
}

bool ResourceManager::ensureLanguage(const QString& file) {
    // Full paths are compared, so the same file name under another resource folder is read anew.
    if (!languageRead_.isEmpty() && languageRead_ == resolve(file)) return true;
    return loadLanguage(file);
}

bool ResourceManager::loadLanguageFromString(const std::string& xml) {
    const bool ok = language_.loadFromString(xml);
    // The texts no longer come from a file; with the old path kept, ensureLanguage would take them
    // for that file's.
    languageRead_.clear();
    emit textsChanged();
    return ok;
}

void ResourceManager::setTextLookup(const TextLookup* lookup) {
    lookup_ = lookup;
    emit textsChanged();
}

std::u16string ResourceManager::lookUp(std::string_view key) const {
    if (lookup_) {
        // The sizes are compared first because std::equal takes as many units from t as the key
        // has and would run past a shorter t.
        std::u16string t = lookup_->text(key);
        // A missing key comes back as the key itself: the language file may still know it.
        if (t.size() != key.size() || !std::equal(key.begin(), key.end(), t.begin())) return t;
    }
    return language_.text(key);
}

QString ResourceManager::text(const QString& key) const {
    return QString::fromStdU16String(lookUp(key.toStdString()));
}

bool ResourceManager::hasText(const QString& key) const {
    const std::string k = key.toStdString();
    if (lookup_ && lookup_->text(k) != key.toStdU16String()) return true;
    return language_.contains(k);
}

LayoutParseResult ResourceManager::layout(const QString& file) {
    if (const auto it = layouts_.find(file); it != layouts_.end()) return LayoutParseResult{it->second, {}};
    auto parsed = parseLayoutFile(resourcePath_.toStdString(), file.toStdString());
    // A failure is not cached, so a later call parses the file again.
    if (!parsed) {
        lastError_ = QString::fromStdString(parsed.error);
        return parsed;
    }
    layouts_[file] = parsed.root;
    return parsed;
}

QIcon ResourceManager::icon(int resourceId) const {
    // The files are decoded only when the window or the tray asks for a size, and not kept.
    if (const auto it = icons_.find(resourceId); it != icons_.end()) return it->second;
    // Inserts a null icon and fills it through the reference, so the cache needs no second store.
    QIcon& result = icons_[resourceId];
    if (resourceId == 107) {
        const QString base = resolve(QStringLiteral("skins/app_icon"));
        std::vector<std::pair<QSize, QString>> files;
        for (int size : {16, 32, 48, 64, 128, 256}) {
            const QString f = base + QStringLiteral("_%1.png").arg(size);
            if (QFileInfo::exists(f)) files.emplace_back(QSize(size, size), f);
        }
        // The single picture is used only when no sized one exists; its invalid QSize makes
        // skinIcon read the real size from the file.
        if (files.empty() && QFileInfo::exists(base + QStringLiteral(".png")))
            files.emplace_back(QSize(), base + QStringLiteral(".png"));
        result = skinIcon(std::move(files));
    }
    // Also reached for every id other than 107, and when no icon file could be used.
    if (result.isNull()) {
        // Without the skin the tray still needs something to show: a plain disc in the accent colour.
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x2E, 0xC4, 0xB6));
        p.setPen(Qt::NoPen);
        // An upright capsule centred in the 32 px square: (32 - 18) / 2 = 7 from the left, (32 -
        // 28) / 2 = 2 from the top, with a radius of half its width.
        p.drawRoundedRect(QRectF(7, 2, 18, 28), 9, 9);
        result.addPixmap(pm);
    }
    return result;
}

} // namespace velkaro::ui
