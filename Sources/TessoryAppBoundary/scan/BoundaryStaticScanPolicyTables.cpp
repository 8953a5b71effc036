// The data of the static scan policy: interface markers, how each is tested,
// and the reviewed files with what each may use. This file names every marker
// by necessity, so it is itself a reviewed entry below (all codes).
//
// To review a file: add its stem and the codes it may use to
// reviewedAdapterAPICodes, or, for a file wrapped whole in one compilation
// condition, record the SHA-256 of its reviewed bytes in reviewedNativeAdapters.

#include "TessoryAppBoundary/scan/BoundaryStaticScanPolicy.hpp"

namespace tessory::boundary {

// Boundaries of a bare name: not inside a longer identifier.
#define TESSORY_BEFORE_NAME "(?<![\\p{L}\\p{N}_])"
#define TESSORY_AFTER_NAME "(?![\\p{L}\\p{N}_])"
// Not a member call either (".name(" or "->name(").
#define TESSORY_BEFORE_CALL "(?<![\\p{L}\\p{N}_.>])"

const std::vector<BoundaryForbiddenAPIMarker>& BoundaryStaticScanPolicy::forbiddenProductionAPIMarkers() {
    static const std::vector<BoundaryForbiddenAPIMarker> markers = {
        // Files: the file-system library (its path type is fine), Qt's file
        // types, POSIX and C file calls, streams, path resolution.
        {"filesystem.manager", "std::filesystem"},
        {"filesystem.file_url", "QUrl::fromLocalFile"},
        {"filesystem.file_path", "QFile"},
        {"filesystem.posix_open", "::open("},
        {"filesystem.posix_calls", "unlink("},
        {"filesystem.stream", "fstream"},
        {"filesystem.realpath", "realpath("},
        {"filesystem.symlink_resolution", "readlink"},
        {"filesystem.standardization", "lexically_normal"},
        // The home folder and the environment.
        {"home.current_user", "getpw"},
        {"home.ns_home", "getenv(\"HOME\")"},
        {"home.environment", "getenv"},
        // Defaults and the keychain: the platform layer's types and libsecret.
        {"defaults.api", "UserDefaults"},
        {"keychain.sec_item", "Keychain"},
        {"keychain.security_import", "libsecret"},
        {"keychain.secret_password", "secret_password"},
        // Cloud containers and application groups have no Linux counterpart;
        // their names stay refused.
        {"cloudkit.import", "import CloudKit"},
        {"cloudkit.container", "CKContainer"},
        {"app_group.container", "containerURL(forSecurityApplicationGroupIdentifier:"},
        // Child processes.
        {"process.launch", "posix_spawn"},
        // The network.
        {"network.url_session", "curl_"},
        {"network.framework", "sys/socket.h"},
        {"network.connection", "QNetworkAccessManager"},
        {"network.socket", "socket("},
        // Handing a URL or file to the desktop.
        {"workspace.launch", "QDesktopServices"},
        {"workspace.xdg_open", "xdg-open"},
        // Codex host actions.
        {"thread.send", "send_message_to_thread"},
        {"thread.read", "read_thread"},
        {"thread.create", "create_thread"},
        {"mcp.client", "MCPClient"},
        {"plugin.install", "plugin install"},
        {"codex.exec", "codex exec"},
    };
    return markers;
}

const std::vector<BoundaryStaticScanPolicy::MarkerTest>& BoundaryStaticScanPolicy::markerTests() {
    static const std::vector<MarkerTest> tests = {
        {"filesystem.manager", "", {"std::filesystem::path"}},
        {"filesystem.file_path",
         TESSORY_BEFORE_NAME
         "(?:QFile\\w*|QDir\\w*|QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile|QStandardPaths)" TESSORY_AFTER_NAME,
         {}},
        {"filesystem.posix_open",
         "<fcntl\\.h>|(?<![\\p{L}\\p{N}_:])::(?:open|openat|openat2|creat)\\(|" TESSORY_BEFORE_CALL
         "(?<!:)(?:openat|openat2|creat)\\(",
         {}},
        {"filesystem.posix_calls",
         TESSORY_BEFORE_CALL "(?:::|std::)?(?:fopen|freopen|fdopen|tmpfile|mkstemp|mkostemp|mkdtemp|unlink|unlinkat|"
                             "renameat|renameat2|mkdir|mkdirat|rmdir|chmod|fchmod|fchmodat|chown|fchown|lchown|"
                             "fchownat|symlink|symlinkat|linkat|ftruncate|opendir|fdopendir|scandir|nftw|lstat|"
                             "fstatat|statx)\\(",
         {}},
        // The home folder's lookup is its own marker, apart from the environment.
        {"home.ns_home", "getenv\\s*\\(\\s*\"HOME\"\\s*\\)|qEnvironmentVariable\\s*\\(\\s*\"HOME\"|QDir::home", {}},
        {"home.environment",
         TESSORY_BEFORE_NAME "(?:(?:secure_|q)?getenv(?!\\s*\\(\\s*\"HOME\"\\s*\\))|setenv|unsetenv|putenv|clearenv|"
                             "environ|qputenv|qunsetenv|qEnvironmentVariable\\w*(?!\\s*\\(\\s*\"HOME\")|"
                             "QProcessEnvironment)" TESSORY_AFTER_NAME,
         {}},
        // The platform keychain's types and header, not names that merely
        // contain the word ("reservedKeychainService").
        {"keychain.sec_item", TESSORY_BEFORE_NAME "Keychain", {}},
        // The platform's process runner, POSIX and C process calls, Qt's process.
        {"process.launch",
         TESSORY_BEFORE_NAME "(?:posix_spawnp?|fork|vfork|execl|execle|execlp|execv|execve|execvp|execvpe|fexecve|"
                             "system|popen)\\(|" TESSORY_BEFORE_NAME
                             "(?:QProcess|\\w*Process(?:Runner|Request))" TESSORY_AFTER_NAME,
         {}},
        // The platform's HTTP client and libcurl.
        {"network.url_session", "curl_|" TESSORY_BEFORE_NAME "\\w*Http\\w*" TESSORY_AFTER_NAME, {}},
        {"network.connection",
         TESSORY_BEFORE_NAME "(?:QNetwork\\w*|QTcpSocket|QTcpServer|QUdpSocket|QSslSocket|QLocalSocket|QLocalServer|"
                             "QWebSocket\\w*)" TESSORY_AFTER_NAME,
         {}},
        {"network.socket", TESSORY_BEFORE_CALL "(?:::)?(?:socket|socketpair|getaddrinfo|gethostbyname)\\(", {}},
        {"workspace.launch", "", allowedWorkspaceNotificationMarkers()},
    };
    return tests;
}

const std::vector<std::string>& BoundaryStaticScanPolicy::allowedWorkspaceNotificationMarkers() {
    // Registering a URL handler launches nothing; the header comes with it.
    static const std::vector<std::string> markers = {
        "#include <QDesktopServices>",
        "QDesktopServices::setUrlHandler",
        "QDesktopServices::unsetUrlHandler",
    };
    return markers;
}

const std::vector<BoundaryStaticScanPolicy::PathMarkerAllowance>& BoundaryStaticScanPolicy::pathMarkerAllowances() {
    using Kind = PathMarkerAllowance::Kind;
    // A file may hold or pass on the defaults object without using it.
    static const std::vector<PathMarkerAllowance> allowances = {
        {"defaults.api",
         "App/Sources/PreviewRootView",
         Kind::allowedLines,
         {"#include \"TessoryPlatform/UserDefaults.hpp\"", "class UserDefaults;",
          "platform::UserDefaults& preferences_;"}},
        {"defaults.api",
         "App/Sources/LaunchAtLoginController",
         Kind::allowedLines,
         {"#include \"TessoryPlatform/UserDefaults.hpp\"", "class UserDefaults;",
          "LaunchAtLoginController(platform::UserDefaults& preferences, bool existingInstallation);",
          "LaunchAtLoginController(platform::UserDefaults& preferences, bool existingInstallation, bool "
          "allowsSystemService);"}},
        {"defaults.api",
         "Sources/TessoryAppBoundary/LaunchAtLoginPolicy",
         Kind::allowedLines,
         {"#include \"TessoryPlatform/UserDefaults.hpp\"", "class UserDefaults;", "platform::UserDefaults& defaults_;",
          "explicit LaunchAtLoginPolicy(platform::UserDefaults& defaults) : defaults_(defaults) {}"}},
        {"defaults.api",
         "App/Sources/PreviewSurfaceModel",
         Kind::allowedLines,
         {"#include \"TessoryPlatform/UserDefaults.hpp\"", "class UserDefaults;",
          "platform::UserDefaults& workspacePermissionDefaults() { return productPreferences_.defaults(); }",
          "platform::UserDefaults& workspacePreferences() { return productPreferences_.defaults(); }"}},
        // Development builds only.
        {"home.ns_home", "App/Sources/CodexLiveAccountTransport", Kind::outsideDevelopmentBlocks, {}},
        {"filesystem.manager", "App/Sources/ProductUpdateGlow", Kind::outsideDevelopmentBlocks, {}},
    };
    return allowances;
}

const std::map<std::string, std::set<std::string>>& BoundaryStaticScanPolicy::reviewedAdapterAPICodes() {
    static const std::map<std::string, std::set<std::string>> reviewed = [] {
        std::map<std::string, std::set<std::string>> table = {
            {"App/Sources/DesktopBundleQualification",
             {"filesystem.manager", "filesystem.realpath", "filesystem.symlink_resolution",
              "filesystem.standardization", "keychain.security_import"}},
            {"App/Sources/ChatGPTAccountDisplay", {"filesystem.symlink_resolution", "filesystem.standardization"}},
            {"App/Sources/ChatGPTDesktopAccountBridge",
             {"filesystem.manager", "filesystem.file_url", "filesystem.realpath", "filesystem.symlink_resolution",
              "filesystem.standardization", "home.current_user", "home.environment", "keychain.security_import",
              "workspace.launch"}},
            {"App/Sources/CodexLiveAccountController", {"filesystem.manager", "defaults.api", "workspace.launch"}},
            {"App/Sources/CodexLiveAccountTransport",
             {"defaults.api", "keychain.sec_item", "keychain.security_import", "network.url_session"}},
            {"App/Sources/ClipboardService",
             {"filesystem.manager", "filesystem.file_url", "home.current_user", "defaults.api", "keychain.sec_item",
              "keychain.security_import", "workspace.launch"}},
            {"App/Sources/PreviewSurfaceModel", {"workspace.launch"}},
            {"App/Sources/SurfaceFileReception", {"filesystem.symlink_resolution", "filesystem.standardization"}},
            {"App/Sources/ProductPreferences", {"defaults.api"}},
            // The diagnostics export's save dialog: Qt's file dialog picks the
            // destination; the diagnostics module writes the archive there.
            {"App/Sources/QtDiagnosticSaveDialog", {"filesystem.file_path"}},
            {"App/Sources/ProductUpdateState", {"defaults.api"}},
            {"App/Sources/TessoryUpdateCoordinator", {"defaults.api"}},
            {std::string(oauthKeychainExceptionPath), {"keychain.sec_item", "keychain.security_import"}},
            // The Codex account transport, its sign-in listener and its keychain store.
            {"App/Sources/ZudoRerazTransportEnvironment", {"network.url_session"}},
            {"App/Sources/ZudoRerazTransportCore", {"network.url_session"}},
            {"App/Sources/ZudoRerazTokenClient", {"network.url_session"}},
            {"App/Sources/ZudoRerazAccountReads", {"network.url_session"}},
            {"App/Sources/ZudoRerazLoopback", {"network.socket", "network.framework", "filesystem.posix_open"}},
            // Who holds the other end of a loopback connection: the kernel's socket tables.
            {"App/Sources/ZudoRerazLoopbackPeer", {"network.socket", "network.framework", "filesystem.stream"}},
            // The per-user lock of the one instance that changes the login, in
            // the runtime folder or an owner-only folder it makes.
            {"App/Sources/DesktopExclusiveInstance", {"filesystem.posix_calls", "home.environment"}},
            {"App/Sources/ZudoRerazAccountStore", {"keychain.sec_item"}},
            {"App/Sources/TessoryOwnKeychainInteraction", {"keychain.sec_item"}},
            // The clipboard history's master key: one generic password, read or added.
            {"App/Sources/ClipboardOwnKeyCustody", {"keychain.sec_item"}},
            // The import ledger's keychain store.
            {"App/Sources/ZudoRerazImportStore", {"keychain.sec_item"}},
            // The account controller keeps its preferences in the user defaults.
            {"App/Sources/ZudoRerazAccountController", {"defaults.api"}},
            {"App/Sources/ZudoRerazAccountControllerEnablement", {"defaults.api"}},
            {"App/Sources/ZudoRerazAccountControllerHandoff", {"defaults.api"}},
            {"App/Sources/ZudoRerazAccountControllerReview", {"defaults.api"}},
            {"App/Sources/ZudoRerazAccountControllerUpdateGate", {"defaults.api"}},
            {"App/Sources/AuthorizedAccountSave", {"defaults.api"}},
            {"App/Sources/ControllerConstruction", {"defaults.api"}},
            {"App/Sources/ControllerRecords", {"defaults.api"}},
            {"App/Sources/DisplayCacheDefaults", {"defaults.api"}},
            {"App/Sources/PreferenceTransaction", {"defaults.api"}},
            {"App/Sources/ReplacementHandoffCompletion", {"defaults.api"}},
            {"App/Sources/LegacyReceiptCleanup", {"defaults.api"}},
            {"App/Sources/CurrentAccessSettlement", {"defaults.api"}},
            {"App/Sources/UpdateAccountRecoveryReview", {"defaults.api"}},
            {"App/Sources/ControllerDependencies", {"defaults.api", "keychain.sec_item"}},
            {"App/Sources/ZudoRerazAccountControllerAuthorizationUpdate", {"defaults.api"}},
            {"App/Sources/ZudoRerazAccountControllerCurrentAccessSwitch", {"defaults.api"}},
            {"App/Sources/ZudoRerazAccountControllerMaintenance", {"defaults.api"}},
            {"App/Sources/ZudoRerazAccountControllerRefresh", {"defaults.api"}},
            {"App/Sources/ZudoRerazAccountControllerSwitch", {"defaults.api"}},
            {"App/Sources/CachedImportValidation", {"defaults.api"}},
            {"App/Sources/GrantLeases", {"defaults.api"}},
            {"App/Sources/CachedFailureMaintenance", {"defaults.api"}},
            {"App/Sources/AccountRemoval", {"defaults.api"}},
            {"App/Sources/OrdinarySettlement", {"defaults.api"}},
            {"App/Sources/SettlementValidation", {"defaults.api"}},
            {"App/Sources/CurrentAccessSwitchContext", {"defaults.api"}},
            {"App/Sources/ManualSwitchAccounts", {"defaults.api"}},
            {"App/Sources/ReplacementProof", {"defaults.api"}},
            // Quota reads and grant rotation name the transport's failures.
            {"App/Sources/UnavailableQuotaFacts", {"network.url_session"}},
            {"App/Sources/GrantRotation", {"network.url_session"}},
            // The application builds the account controller from the session:
            // user defaults, keychain, network client, the browser opener.
            {"App/Sources/PreviewAccountRuntime",
             {"defaults.api", "keychain.sec_item", "network.url_session", "workspace.launch"}},
            // The application builds its own account's stack: the device
            // identifier in the defaults, the vaults over the user's keychain,
            // the account service's HTTP client.
            {"App/Sources/StableUserAccountEnvironment", {"defaults.api", "keychain.sec_item", "network.url_session"}},
            // The native modules: the service message names the HTTP client's
            // failures; pinned applications are desktop entries looked at in
            // the XDG folders, kept in the defaults and started by the process
            // layer; the weather keeps its city in the defaults and asks the
            // forecast service through the platform's HTTP client.
            {"App/Sources/WorkspaceNativeState", {"network.url_session"}},
            {"App/Sources/WorkspaceApplicationReference", {"filesystem.posix_calls"}},
            {"App/Sources/WorkspaceDesktopApplication",
             {"filesystem.manager", "filesystem.posix_open", "filesystem.standardization", "home.environment"}},
            {"App/Sources/WorkspacePinnedAppsController", {"defaults.api", "filesystem.manager"}},
            {"App/Sources/WorkspaceWeatherController", {"defaults.api"}},
            {"App/Sources/WorkspaceOpenMeteoWeatherProvider", {"network.url_session"}},
            {"App/Sources/NativeModulesRuntime", {"network.url_session"}},
            // The daily news digest: its controller keeps the preferences,
            // the edition and the attempt time in the user defaults and the
            // user's key in the keychain; the network side sends the key as
            // the bearer credential of its HTTPS requests; the application
            // builds it from the session; its card opens an article's link.
            {"App/Sources/WorkspaceDailyNews", {"defaults.api", "keychain.sec_item"}},
            {"App/Sources/WorkspaceNewsKeychain", {"keychain.sec_item"}},
            {"App/Sources/WorkspaceNewsNetwork", {"keychain.sec_item", "network.url_session"}},
            {"App/Sources/WorkspaceNewsSummaries", {"keychain.sec_item", "network.url_session"}},
            // The clipboard history's runtime keeps its store in the data
            // folder, reads the session's display variables to choose the
            // pasteboard, whose Wayland backend runs wl-paste and wl-copy, and
            // keeps its switch in the defaults; the session's keychain is
            // chosen in one place for every runtime.
            {"App/Sources/PreviewClipboardRuntime",
             {"defaults.api", "filesystem.file_path", "home.environment", "process.launch"}},
            {"App/Sources/SessionKeychain", {"keychain.sec_item"}},
            // The panel's script engine is told to interpret its compiled
            // views through its one switch, the process's environment, set
            // once before the engine is made.
            {"App/Sources/PanelHeapTuning", {"home.environment"}},
            {"App/Sources/PreviewNewsRuntime", {"defaults.api", "keychain.sec_item", "network.url_session"}},
            {"App/Sources/NewsModel", {"workspace.launch"}},
            // The weather's data credit: only the service's own web page (http or
            // https, with a host) is opened.
            {"App/Sources/NativeModulesModel", {"workspace.launch"}},
            // The dashboard: the catalogue walks the XDG application folders
            // through descriptors opened without following a link; the
            // running applications read the process table's executables; the
            // model hands the views an icon file's URL and keeps the usage
            // table in the defaults.
            {"App/Sources/WorkspaceApplicationCatalogue",
             {"filesystem.manager", "filesystem.posix_calls", "filesystem.posix_open", "filesystem.standardization"}},
            {"App/Sources/WorkspaceRunningApplications", {"filesystem.manager", "filesystem.posix_calls"}},
            {"App/Sources/DashboardModel", {"filesystem.file_url", "defaults.api"}},
            // A dock icon reads the icon file the model named (a picture of
            // the icon theme) once per change of the file, to draw it round.
            {"App/Sources/WorkspaceDockArtworkItem", {"filesystem.file_path"}},
            // The file tray resolves a dropped path (links, "." and "..") and
            // opens it without following links to tell a readable file or
            // folder; its thumbnails open the staged file the same way before
            // Qt reads it; a preview hands the staged path to xdg-open. The
            // permission guide keeps its declined flags in the defaults, the
            // language guide its two values.
            {"App/Sources/SurfaceTrayFileReception",
             {"filesystem.posix_calls", "filesystem.posix_open", "filesystem.realpath", "filesystem.standardization"}},
            {"App/Sources/FileImageProviders", {"filesystem.file_path", "filesystem.posix_open"}},
            // The profile page reads a chosen or dropped avatar file: opened
            // read-only without following a final link and without blocking,
            // read in bounded chunks.
            {"App/Sources/AvatarFileIntake", {"filesystem.posix_open"}},
            // A dropped or chosen avatar reaches the profile form as a file URL,
            // which the avatar intake reads.
            {"App/Sources/PanelModelUserAccount", {"filesystem.file_url"}},
            // The home's business card hands a dropped avatar's file URL to
            // the panel as a local path, and the card's form takes it back
            // as a file URL.
            {"App/Sources/WorkspaceCardEntry", {"filesystem.file_url"}},
            {"App/Sources/FileTrayRuntime", {"process.launch", "workspace.xdg_open"}},
            // A closed panel gives its read-only file pages back: it reads its
            // own mappings from /proc/self/maps.
            {"App/Sources/PanelContentRetention", {"filesystem.stream"}},
            {"App/Sources/GuidesModel", {"defaults.api"}},
            {"App/Sources/WorkspacePermissionGuide", {"defaults.api"}},
            // The free AI offers: the store and the AI page's controller keep
            // their choices in the user defaults; the catalogue and directory
            // readers go through the platform's HTTP client, and the catalogue
            // reader opens its snapshot's folder to read the file below it
            // without following links; the application builds them from the
            // session; the page opens an offer's official pages.
            {"App/Sources/WorkspaceFreeOffers", {"defaults.api"}},
            {"App/Sources/WorkspaceAI", {"defaults.api"}},
            {"App/Sources/OfferDocumentFetch", {"network.url_session"}},
            {"App/Sources/LocalPublishedOfferReader", {"network.url_session", "filesystem.posix_open"}},
            {"App/Sources/WebsiteFreeOffersConfiguration", {"network.url_session"}},
            {"App/Sources/PublicFreeOfferDirectory", {"network.url_session"}},
            {"App/Sources/PreviewAIRuntime", {"defaults.api", "network.url_session"}},
            {"App/Sources/AIWorkspaceModel", {"workspace.launch"}},
            // The promotion slot: its cache keeps verified media, snapshots
            // and the authority list in its own folder, read without following
            // links; its fetch is the slot's one HTTPS access, which the
            // application builds; the slot's model hands the views the
            // locations of the verified cached files.
            {"App/Sources/WorkspaceAdvertisementCache", {"filesystem.manager", "filesystem.posix_open"}},
            {"App/Sources/WorkspaceAdvertisementHTTP", {"network.url_session"}},
            {"App/Sources/PreviewPromotionsRuntime", {"network.url_session"}},
            {"App/Sources/PromotionsModel", {"filesystem.file_url"}},
            // Software updates: the automatic-check setting and the bundle's
            // update keys are user-defaults values; the engine fetches the
            // signed feed and the archive through the platform's HTTP client,
            // extracts into a folder beside the installation, swaps it in and
            // execs the new build; the application builds it with the
            // defaults, an HTTPS client and the running executable's path.
            {"App/Sources/ProductAutomaticCheckPreferences", {"defaults.api"}},
            {"App/Sources/ProductUpdateConfiguration", {"defaults.api"}},
            {"App/Sources/UpdateEngine", {"network.url_session"}},
            {"App/Sources/UpdateEngineFramework", {"network.url_session"}},
            {"App/Sources/UpdateInstallation",
             {"filesystem.manager", "filesystem.posix_calls", "filesystem.posix_open", "process.launch"}},
            {"App/Sources/PreviewUpdatesRuntime", {"defaults.api", "filesystem.manager", "network.url_session"}},
            // The beam look is one bounded read of the resource file.
            {"App/Sources/ProductBeamLook", {"filesystem.manager", "filesystem.posix_open"}},
            // The plugin marketplace and the Codex command line: the runners
            // start the command line, npm, brew and git in a process group of
            // their own with environments built from scratch; a verified
            // codex:// link goes to xdg-open as one argument; the inventory and
            // the checkout verification read installations and checkouts
            // without following links; release discovery, the version check
            // and the upgrade's download use the platform's HTTP client; the
            // upgrade resolves the user's own installation prefixes.
            {"App/Sources/CodexLinkOpening", {"filesystem.manager", "process.launch", "workspace.xdg_open"}},
            {"App/Sources/OfficialPluginCatalogDefaults", {"filesystem.manager", "network.url_session", "process.launch"}},
            {"App/Sources/CodexCLIInstallationFiles", {"filesystem.posix_calls", "filesystem.posix_open"}},
            {"App/Sources/CodexCLIInventory", {"filesystem.manager"}},
            {"App/Sources/CodexCLIUpdateService", {"network.url_session", "process.launch"}},
            {"App/Sources/CodexCLIUpgrade",
             {"filesystem.manager", "home.current_user", "network.url_session", "process.launch"}},
            {"App/Sources/CodexCLICommandRunner", {"process.launch"}},
            {"App/Sources/MarketplaceCommandRunner", {"process.launch"}},
            {"App/Sources/CalvessaCheckoutVerification",
             {"filesystem.manager", "filesystem.posix_calls", "filesystem.posix_open"}},
            {"App/Sources/CalvessaMarketplaceInspection",
             {"filesystem.manager", "filesystem.posix_calls", "process.launch"}},
            {"App/Sources/CalvessaOfficialRelease", {"network.url_session"}},
            {"App/Sources/PreviewPluginsRuntime", {"network.url_session", "process.launch"}},
        };
        std::set<std::string> everyCode;
        for (const auto& marker : forbiddenProductionAPIMarkers()) everyCode.insert(marker.code);
        table.emplace("Sources/TessoryAppBoundary/BoundaryStaticScanPolicyTables", std::move(everyCode));
        std::map<std::string, std::set<std::string>> byStem;
        for (auto& [stem, codes] : table) byStem.emplace(ungroupedStem(stem), std::move(codes));
        return byStem;
    }();
    return reviewed;
}

const std::map<std::string, BoundaryStaticScanPolicy::ReviewedNativeAdapter>&
BoundaryStaticScanPolicy::reviewedNativeAdapters() {
    // Digests are recorded when each file is reviewed; until then an entry
    // exempts nothing.
    static const std::map<std::string, ReviewedNativeAdapter> adapters = [] {
        const std::string dev2 = "TESSORY_DEV2";
        const std::string release = "TESSORY_RELEASE || TESSORY_WORKSPACE_DASHBOARD";
        const std::string any = "TESSORY_DEV2 || TESSORY_RELEASE || TESSORY_WORKSPACE_DASHBOARD";
        const std::map<std::string, ReviewedNativeAdapter> table{
            {"App/Sources/UserAccounts/Dev2AccountRuntime", {dev2, "", {"defaults.api", "workspace.launch"}}},
            {"App/Sources/UserAccounts/Dev2DevelopmentSourceInspection",
             {dev2, "", {"keychain.sec_item", "keychain.security_import"}}},
            {"App/Sources/UserAccounts/Dev2LocalAccountRuntime",
             {dev2,
              "",
              {"filesystem.symlink_resolution", "filesystem.standardization", "defaults.api", "workspace.launch"}}},
            {"App/Sources/UserAccounts/Dev2LocalCLIAccountSource", {dev2, "", {"network.url_session"}}},
            {"App/Sources/UserAccounts/Dev2LocalLoginDiscovery", {dev2, "", {"defaults.api"}}},
            {"App/Sources/UserAccounts/Dev2LocalWriterQualification",
             {dev2,
              "",
              {"filesystem.manager", "filesystem.file_url", "filesystem.symlink_resolution",
               "filesystem.standardization", "home.current_user", "keychain.security_import", "workspace.launch"}}},
            {"App/Sources/UserAccounts/Dev2OriginalDevelopmentRuntime",
             {dev2, "", {"filesystem.manager", "defaults.api"}}},
            {"App/Sources/UserAccounts/Dev2SavedAccountCatalog",
             {dev2, "", {"keychain.sec_item", "keychain.security_import", "network.url_session"}}},
            {"App/Sources/UserAccounts/Dev2SavedCatalogInspectionRead",
             {dev2, "", {"keychain.sec_item", "keychain.security_import"}}},
            {"App/Sources/UserAccounts/Dev2UserEnvironment",
             {dev2,
              "",
              {"filesystem.manager", "filesystem.file_url", "filesystem.symlink_resolution",
               "filesystem.standardization", "home.current_user", "home.environment", "defaults.api",
               "workspace.launch"}}},
            {"App/Sources/DEV2GUIDisplayChecks", {dev2, "", {"filesystem.file_url", "defaults.api"}}},
            {"App/Sources/UserAccounts/StableUserAccountEnvironment", {release, "", {"defaults.api"}}},
            {"App/Sources/CodexSharedLocalDisplayReader",
             {release,
              "",
              {"filesystem.file_url", "filesystem.symlink_resolution", "filesystem.standardization", "home.ns_home"}}},
            {"App/Sources/Dev2CalvessaMarketplace",
             {any,
              "",
              {"filesystem.file_url", "filesystem.symlink_resolution", "filesystem.standardization", "home.ns_home",
               "process.launch", "workspace.launch"}}},
            {"App/Sources/CalvessaOfficialRelease", {any, "", {"network.url_session"}}},
            {"App/Sources/WorkspaceAdvertisement", {any, "", {"filesystem.manager", "network.url_session"}}},
            {"App/Sources/WorkspaceDailyNews",
             {any, "", {"defaults.api", "keychain.sec_item", "keychain.security_import", "network.url_session"}}},
            {"App/Sources/WorkspaceDashboardView",
             {any,
              "",
              {"filesystem.manager", "filesystem.file_url", "filesystem.symlink_resolution",
               "filesystem.standardization", "home.current_user", "defaults.api", "workspace.launch"}}},
            {"App/Sources/WorkspaceNativeServices",
             {any,
              "",
              {"filesystem.manager", "filesystem.file_url", "filesystem.symlink_resolution", "defaults.api",
               "keychain.security_import", "workspace.launch"}}},
            {"App/Sources/WorkspaceNotesService", {any, "", {"filesystem.file_url", "filesystem.symlink_resolution"}}},
        };
        std::map<std::string, ReviewedNativeAdapter> byStem;
        for (const auto& [stem, adapter] : table) byStem.emplace(ungroupedStem(stem), adapter);
        return byStem;
    }();
    return adapters;
}

} // namespace tessory::boundary

#undef TESSORY_BEFORE_NAME
#undef TESSORY_AFTER_NAME
#undef TESSORY_BEFORE_CALL
