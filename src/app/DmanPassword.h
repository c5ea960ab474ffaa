#pragma once

// The library-manager password. It is kept only as an Argon2id hash string: in the settings
// store ("Startup" "DmanPassWord") and in gDmanPassword. A plain text found in the store (written
// by an older version) is hashed and written back the first time it is read.

#include <QString>

namespace tarvo {

// An Argon2id hash string of the text (random salt, so two calls give different strings). Raises
// VbError 7 when the hash cannot be made (out of memory).
QString HashDmanPassword(const QString& text);

// True when the text is an Argon2id hash string made by HashDmanPassword.
bool IsDmanPasswordHash(const QString& stored);

// Reads "Startup" "DmanPassWord" and returns its hash string ("" when none is stored). A stored
// plain text is replaced in the store by its hash before the hash is returned.
QString ReadDmanPassword();

// True when `text` is the library-manager password held in gDmanPassword. With no password set
// (gDmanPassword empty) only the empty text matches.
bool VerifyDmanPassword(const QString& text);

}  // namespace tarvo
