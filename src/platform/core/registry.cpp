#include "platform/core/registry.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace kestrawl {
namespace {

struct KeyLocation {
  QString organisation;
  QString application;
};

// "Software\Drovak\kestrawl\" -> Drovak, kestrawl. Deeper or shallower paths are not
// stores this program keeps, so they do not open.
bool ParseKey(const std::string &key, KeyLocation &location) {
  const QStringList parts = QString::fromUtf8(key).split(u'\\', Qt::SkipEmptyParts);
  if (parts.size() != 3 || parts[0].compare(u"Software", Qt::CaseInsensitive) != 0) return false;
  location = {parts[1], parts[2]};
  return true;
}

bool StoreExists(QSettings &settings) {
  return QFileInfo::exists(settings.fileName()) || !settings.allKeys().isEmpty();
}

// The store may hold addresses with passwords, headers and cookies: it is the user's alone.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool CreateStore(const QSettings &settings) {
  const QFileInfo file(settings.fileName());
  if (!QDir().mkpath(file.absolutePath())) return false;
  QFile created(file.absoluteFilePath());
  return created.open(QIODevice::Append, kOwnerOnly);
}

// Before the store is written: a missing file is made for the owner alone, and one that
// others may read is closed to them; the rewrite keeps the permissions of the file it
// replaces.
void KeepStorePrivate(const QSettings &settings) {
  QFile file(settings.fileName());
  if (!file.exists()) {
    if (QDir().mkpath(QFileInfo(file).absolutePath())) file.open(QIODevice::Append, kOwnerOnly);
    return;
  }
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  const QFileDevice::Permissions owner =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  if ((file.permissions() & others) != 0) file.setPermissions(file.permissions() & owner);
}

bool StoreReadable(QSettings &settings) {
  const QFileInfo file(settings.fileName());
  return file.isFile() && file.isReadable() && settings.status() != QSettings::AccessError;
}

ERegistryException RefusedWrite(const std::string &name) {
  return ERegistryException("Failed to set data for '" + name + "'");
}

} // namespace

TRegistry::TRegistry(TRegAccess access) : access_(access) {}

TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const std::string &key, bool canCreate) {
  CloseKey();
  KeyLocation location;
  if (!ParseKey(key, location)) return false;
  auto settings = std::make_unique<QSettings>(location.organisation, location.application);
  // The key is the program's own file alone: a value missing there takes the program's fixed
  // default, never one from the organisation's file or the system folders (which a save
  // would then write back as the program's own).
  settings->setFallbacksEnabled(false);
  if (!StoreExists(*settings)) {
    if (!canCreate || access_ != TRegAccess::KEY_ALL_ACCESS || !CreateStore(*settings)) {
      return false;
    }
  } else if (access_ == TRegAccess::KEY_READ && !StoreReadable(*settings)) {
    return false;
  }
  settings_ = std::move(settings);
  return true;
}

std::string TRegistry::KeyFileName(const std::string &key) {
  KeyLocation location;
  if (!ParseKey(key, location)) return {};
  return QSettings(location.organisation, location.application).fileName().toStdString();
}

std::string TRegistry::ReadString(const std::string &name) const {
  if (settings_ == nullptr) return {};
  const QString valueName = QString::fromUtf8(name);
  if (!settings_->contains(valueName)) return {};
  // Plain INI text reads back as a QString; a value another tool stored with a type
  // (@Variant, @ByteArray, @Size, @Invalid) or as a comma list reads back as something else.
  const QVariant value = settings_->value(valueName);
  if (value.typeId() != QMetaType::QString) {
    throw ERegistryException("Invalid data type for '" + name + "'");
  }
  return value.toString().toStdString();
}

bool TRegistry::ValueExists(const std::string &name) const {
  return settings_ != nullptr && settings_->contains(QString::fromUtf8(name));
}

void TRegistry::WriteString(const std::string &name, const std::string &value) {
  // A store that plainly cannot be written refuses the first value at once; a refusal that
  // only the write itself shows names that first value too, at CloseKey.
  if (settings_ == nullptr || access_ != TRegAccess::KEY_ALL_ACCESS ||
      (!firstUnwritten_ && !settings_->isWritable())) {
    throw RefusedWrite(name);
  }
  settings_->setValue(QString::fromUtf8(name), QString::fromUtf8(value));
  if (!firstUnwritten_) firstUnwritten_ = name;
}

void TRegistry::CloseKey() {
  const std::unique_ptr<QSettings> settings = std::move(settings_);
  const std::optional<std::string> firstUnwritten = std::exchange(firstUnwritten_, std::nullopt);
  if (settings == nullptr || !firstUnwritten) return;
  // One write of the whole file, replaced at once: it holds all the values or none of them.
  // A format error only says the file held lines QSettings could not parse.
  KeepStorePrivate(*settings);
  settings->sync();
  if (settings->status() == QSettings::AccessError) throw RefusedWrite(*firstUnwritten);
}

} // namespace kestrawl
