/*
 * Finds, fetches and installs signed updates, then starts the result. makeUpdater turns the
 * settings text into options; check() asks the endpoints and yields a release, which the caller
 * hands to install(), and restart() then replaces the process with the installation's current
 * version. The object remembers nothing between these calls, so the release itself carries the
 * address and signature that install() needs. The installation is looked up afresh from the
 * executable's path each time it is needed.
 */
#include "updater.h"

#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "manifest.h"
#include "probation.h"

namespace vl::update {
namespace {

constexpr std::string_view kBundleType = "tar";

bool isSuccess(long status) { return status >= 200 && status <= 299; }

std::string statusText(long status) {
  std::string text = std::to_string(status);
  // A status without a known reason phrase stays a bare number, with no trailing space.
  if (auto reason = httpReasonPhrase(status); !reason.empty()) text += " " + std::string(reason);
  return text;
}

}  // namespace

Result<UpdaterSettings> parseUpdaterSettings(std::string_view text) {
  // With exceptions off, malformed text comes back as a discarded value, so it ends as an error
  // Result like the other bad settings.
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return fail("The updater settings are not a JSON object");
  UpdaterSettings settings;
  auto endpoints = json.find("endpoints");
  if (endpoints == json.end() || !endpoints->is_array() || endpoints->empty())
    return fail("The updater settings name no endpoints");
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string()) return fail("The updater settings hold an endpoint that is not text");
    // The order is kept, since check() tries the endpoints in the order they are written.
    settings.endpoints.push_back(endpoint.get<std::string>());
  }
  auto pubkey = json.find("pubkey");
  if (pubkey == json.end() || !pubkey->is_string()) return fail("The updater settings hold no public key");
  settings.key = VL_TRY(parseMinisignPublicKey(pubkey->get<std::string>()));
  return settings;
}

Updater::Updater(UpdaterOptions options) : options_(std::move(options)) {
  // The platform key comes from the same default target and arch that checkEndpoint() expands into
  // the address, so the request and the manifest lookup agree on the platform.
  EndpointValues values;
  platformKey_ = values.target + "-" + values.arch;
}

Result<std::optional<UpdateRelease>> Updater::check() {
  // This error survives only when the endpoint list is empty, which parseUpdaterSettings refuses
  // but directly built options may contain.
  Result<std::optional<UpdateRelease>> last = fail("The updater has no endpoint");
  // Endpoints are alternatives: the first one that answers usably decides.
  for (const auto& endpoint : options_.settings.endpoints) {
    last = checkEndpoint(endpoint);
    // "Nothing newer" is a success too and ends the search: if the first endpoint fails and the
    // second answers 204, a third is not asked. When all fail, the caller sees the last one's
    // error.
    if (last) return last;
  }
  return last;
}

Result<std::optional<UpdateRelease>> Updater::checkEndpoint(const std::string& endpoint) {
  EndpointValues values;
  values.currentVersion = options_.running.toString();
  values.bundleType = std::string(kBundleType);
  const auto url = expandEndpoint(endpoint, values);
  // Checked after expansion, because the expanded text is what gets requested.
  if (!isAllowedUpdateUrl(url, options_.allowLoopbackHttp))
    return fail("The update endpoint is not an HTTPS address: " + url);

  const auto response = VL_TRY(options_.transport->get(url, "application/json", options_.maxManifestBytes));
  // Must come before the isSuccess test: 204 lies within 200 to 299, and its empty body would
  // otherwise go to the manifest parser.
  if (response.status == 204) return std::optional<UpdateRelease>{};
  if (!isSuccess(response.status))
    return fail("`Update check failed with status: " + statusText(response.status) + "`");

  auto manifest = VL_TRY(parseManifest(response.body, platformKey_, kBundleType));
  // Strictly newer: running 1.4.0 and offered 1.4.0 or 1.3.9, the answer is nullopt.
  if (!(manifest.version > options_.running)) return std::optional<UpdateRelease>{};
  // A version that failed to start here and was rolled back is not offered again; a later one is.
  if (auto installation = findInstallation(options_.executable)) {
    // Compares the toString() form because install() passes that form to installVersion, whereas
    // versionText may be spelled differently.
    if (rolledBackVersion(*installation) == manifest.version.toString())
      return std::optional<UpdateRelease>{};
  }
  if (!isAllowedUpdateUrl(manifest.url, options_.allowLoopbackHttp))
    return fail("The update archive is not at an HTTPS address: " + manifest.url);
  return std::optional<UpdateRelease>{UpdateRelease{std::move(manifest.versionText),
                                                    std::move(manifest.notes), std::move(manifest.url),
                                                    std::move(manifest.signature)}};
}

Result<std::string> Updater::download(const std::string& url) {
  // Checked again here because install() accepts a release from any caller, not just one that
  // check() returned.
  if (!isAllowedUpdateUrl(url, options_.allowLoopbackHttp))
    return fail("The update archive is not at an HTTPS address: " + url);
  // Handled without VL_TRY so that the transport's message can be given the download prefix.
  auto response = options_.transport->get(url, "application/octet-stream", options_.maxArchiveBytes);
  if (!response) return fail("`Download request failed: " + response.error().message + "`");
  if (!isSuccess(response->status))
    return fail("`Download request failed with status: " + statusText(response->status) + "`");
  return std::move(response->body);
}

Result<void> Updater::install(const UpdateRelease& release) {
  auto version = parseSemVer(release.version);
  if (!version) return fail("The update's version \"" + release.version + "\" is not a semantic version");
  // Version and installation are settled before the download, so a hopeless install does not first
  // fetch an archive of up to 512 MiB.
  const auto installation = VL_TRY(findInstallation(options_.executable));

  const auto archive = VL_TRY(download(release.url));
  // Nothing of the archive is looked at before its signature verified against the configured key.
  VL_TRY(verifyMinisign(options_.settings.key, release.signature, archive));
  if (!options_.unpack) return fail("The updater has no way to unpack an update");
  return installVersion(installation, archive, version->toString(), options_.unpack, options_.unpackLimits);
}

void Updater::confirmStarted() const {
  // The version is identified by the name of the folder holding the program: for a path ending in
  // 1.4.0/app that is "1.4.0". Without an installation this does nothing.
  if (auto installation = findInstallation(options_.executable))
    leaveProbation(*installation, options_.executable.parent_path().filename().string());
}

std::optional<RollbackNotice> Updater::takeRollbackNotice() const {
  auto installation = findInstallation(options_.executable);
  if (!installation) return std::nullopt;
  // The qualifier selects the namespace's function; the bare name would find this member, which
  // takes no arguments.
  return update::takeRollbackNotice(*installation, options_.executable.parent_path().filename().string());
}

std::filesystem::path Updater::restartProgram() const {
  auto found = findInstallation(options_.executable);
  // Without an updatable installation the same program starts again.
  if (!found) return options_.executable;
  // The new version starts through its launcher, which watches it while it is on probation.
  if (::access(found->currentLauncher().c_str(), X_OK) == 0) return found->currentLauncher();
  return found->currentProgram();
}

// On success execv replaces the process image without running destructors or exit handlers, so
// anything worth keeping must be saved before this call.
void Updater::restart() const {
  const auto program = restartProgram();
  std::string name = program.filename().string();
  // The new program receives only its own file name as argv[0]; this process's arguments are not
  // passed on.
  char* argv[] = {name.data(), nullptr};
  ::execv(program.c_str(), argv);
  // execv only returns when the program could not be started; the process must end all the same.
  std::_Exit(EXIT_FAILURE);
}

Result<std::unique_ptr<Updater>> makeUpdater(std::string_view settingsJson, const SemVer& running,
                                             std::filesystem::path executable,
                                             std::shared_ptr<HttpTransport> transport,
                                             UnpackFunction unpack) {
  // Refused here because checkEndpoint() and download() dereference the transport without testing
  // it.
  if (!transport) return fail("The updater has no HTTP transport");
  if (!unpack) return fail("The updater has no way to unpack an update");
  UpdaterOptions options;
  options.settings = VL_TRY(parseUpdaterSettings(settingsJson));
  options.running = running;
  options.executable = std::move(executable);
  options.transport = std::move(transport);
  options.unpack = std::move(unpack);
  return std::make_unique<Updater>(std::move(options));
}

}  // namespace vl::update
