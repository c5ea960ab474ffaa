/*
 * Hashes, stores and checks one password with libsodium. ReadDmanPassword works on the settings
 * store, while VerifyDmanPassword looks only at gDmanPassword, which therefore has to hold a hash
 * string or nothing.
 */
#include "app/DmanPassword.h"

#include <sodium.h>

#include <QByteArray>

#include "app/globals.h"
#include "platform/settings/Settings.h"
#include "platform/vb/VbError.h"

namespace tarvo {

namespace {

constexpr char kSection[] = "Startup";
constexpr char kKey[] = "DmanPassWord";

void ensureSodium() {
  // The static runs sodium_init once; that returns 1 when the library was already set up, so only
  // a negative result is a failure.
  static const int ready = sodium_init();
  if (ready < 0) throw VbError(7, QStringLiteral("DmanPassword"), QStringLiteral("Out of memory"));
}

}  // namespace

QString HashDmanPassword(const QString& text) {
  ensureSodium();
  const QByteArray utf8 = text.toUtf8();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw VbError(7, QStringLiteral("DmanPassword"), QStringLiteral("Out of memory"));
  return QString::fromLatin1(hash);
}

// crypto_pwhash_STRBYTES counts the closing zero byte, so a hash string is shorter than it.
bool IsDmanPasswordHash(const QString& stored) {
  return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)) &&
         stored.size() < crypto_pwhash_STRBYTES;
}

QString ReadDmanPassword() {
  const QString stored = GetSetting(kSection, kKey, QString());
  // An empty setting is returned without hashing, because VerifyDmanPassword takes an empty
  // gDmanPassword to mean that no password is set.
  if (stored.isEmpty() || IsDmanPasswordHash(stored)) return stored;
  const QString hash = HashDmanPassword(stored);
  SaveSetting(kSection, kKey, hash);
  return hash;
}

bool VerifyDmanPassword(const QString& text) {
  if (gDmanPassword.isEmpty()) return text.isEmpty();
  if (!IsDmanPasswordHash(gDmanPassword)) return false;
  ensureSodium();
  const QByteArray hash = gDmanPassword.toLatin1();
  const QByteArray utf8 = text.toUtf8();
  return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                  static_cast<unsigned long long>(utf8.size())) == 0;
}

}  // namespace tarvo
