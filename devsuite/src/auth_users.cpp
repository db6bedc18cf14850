/*
 * Stores accounts, finds them by address or id, and shapes them for clients. Addresses pass
 * through normalizeEmail both when stored and when looked up, so spelling differences in case or
 * outer blanks reach the same row. Lookups share one column list and one row reader, and an absent
 * account is an empty optional, not an error. The ways an account has signed in are kept as
 * comma-separated text and become a JSON array on output.
 */
#include <algorithm>
#include <cctype>
#include <ctime>
#include <sstream>

#include "auth_internal.h"
#include "crypto.h"

namespace vl::devsuite::authsvc {

using nlohmann::json;

std::string normalizeEmail(std::string_view email) {
  auto begin = email.find_first_not_of(" \t\r\n");
  auto end = email.find_last_not_of(" \t\r\n");
  // Without the npos test, substr would throw for an empty or blank address.
  std::string out = begin == std::string_view::npos ? "" : std::string(email.substr(begin, end - begin + 1));
  // The parameter is unsigned because tolower is undefined for negative char values, which bytes
  // beyond ASCII can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

namespace {

// readAccount reads these by position, so a column added or moved here must be changed there too.
constexpr const char* kAccountColumns =
    "id, email, password_hash, email_confirmed_at, provider, providers, full_name, created_at, updated_at, "
    "last_sign_in_at";

Account readAccount(Statement& st) {
  Account a;
  a.id = st.text(0);
  a.email = st.text(1);
  a.passwordHash = st.text(2);
  a.emailConfirmedAt = st.optInt64(3);
  a.provider = st.text(4);
  a.providers = st.text(5);
  a.fullName = st.text(6);
  a.createdAt = st.int64(7);
  a.updatedAt = st.int64(8);
  a.lastSignInAt = st.optInt64(9);
  return a;
}

// The where text becomes part of the SQL and must hold exactly one placeholder, ?1, for the value.
Result<std::optional<Account>> findAccount(Db& db, std::string_view where, std::string_view value) {
  auto st = VL_TRY(db.prepare(
      std::string("SELECT ") + kAccountColumns + " FROM auth_users WHERE " + std::string(where), value));
  if (!VL_TRY(st.step())) return std::optional<Account>();
  return std::optional(readAccount(st));
}

json providerList(const std::string& providers) {
  json list = json::array();
  std::stringstream in(providers);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) list.push_back(item);
  }
  return list;
}

}  // namespace

// Both lookups pass a constant WHERE clause; the value is always bound.
Result<std::optional<Account>> findAccountByEmail(Db& db, std::string_view email) {
  return findAccount(db, "email = ?1", normalizeEmail(email));
}

Result<std::optional<Account>> findAccountById(Db& db, std::string_view id) {
  return findAccount(db, "id = ?1", id);
}

// An existing account is left as it is: the password, name and confirmation passed in are then
// ignored.
Result<std::string> ensureAccount(Context& ctx, std::string_view email, std::string_view password,
                                  std::string_view fullName, bool confirmed) {
  // The lock spans the lookup and the insert, so two calls for the same address cannot both find
  // it free.
  auto guard = ctx.db.lock();
  if (auto existing = VL_TRY(findAccountByEmail(ctx.db, email))) return existing->id;
  auto hash = VL_TRY(hashPassword(password));
  auto now = ctx.now();
  auto id = randomUuid();
  VL_TRY(ctx.db.run(
      "INSERT INTO auth_users (id, email, password_hash, email_confirmed_at, provider, providers, full_name, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'email', 'email', ?5, ?6, ?6)",
      id, normalizeEmail(email), hash, confirmed ? std::optional<std::int64_t>(now) : std::nullopt, fullName,
      now));
  return id;
}

Result<void> recordSignIn(Context& ctx, const std::string& userId, std::string_view provider) {
  auto guard = ctx.db.lock();
  auto account = VL_TRY(findAccountById(ctx.db, userId));
  // A vanished account is not an error here; the grants notice it when they read the account
  // again.
  if (!account) return success();
  auto list = providerList(account->providers);
  std::string providers = account->providers;
  // Whole entries are compared, so a provider is added once: "email" becomes "email,google" on the
  // first Google sign-in and stays so on the next.
  if (std::find(list.begin(), list.end(), provider) == list.end()) providers += "," + std::string(provider);
  VL_TRY(ctx.db.run("UPDATE auth_users SET last_sign_in_at = ?2, providers = ?3 WHERE id = ?1", userId,
                    ctx.now(), providers));
  return success();
}

// Also supplies the metadata claims of the access token, so a change to app_metadata or
// user_metadata here changes the tokens too.
json userJson(const Account& a) {
  json user = {
      {"id", a.id},
      {"aud", "authenticated"},
      {"role", "authenticated"},
      {"email", a.email},
      {"phone", ""},
      {"app_metadata", {{"provider", a.provider}, {"providers", providerList(a.providers)}}},
      {"user_metadata",
       {{"email", a.email},
        {"email_verified", a.emailConfirmedAt.has_value()},
        {"full_name", a.fullName},
        {"name", a.fullName},
        {"sub", a.id}}},
      {"identities", json::array()},
      {"created_at", isoTime(a.createdAt)},
      {"updated_at", isoTime(a.updatedAt)},
      {"is_anonymous", false},
  };
  // GoTrue leaves the confirmation times out until the address is confirmed.
  if (a.emailConfirmedAt) {
    user["email_confirmed_at"] = isoTime(*a.emailConfirmedAt);
    user["confirmed_at"] = isoTime(*a.emailConfirmedAt);
  }
  // The field is left out until recordSignIn has run for the account, since ensureAccount does not
  // set it.
  if (a.lastSignInAt) user["last_sign_in_at"] = isoTime(*a.lastSignInAt);
  return user;
}

}  // namespace vl::devsuite::authsvc
