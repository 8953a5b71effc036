# The layers, checked by the compiler: each library offers only its own
# folder and those of the libraries it links, so a lower layer that includes a
# higher one does not compile. Each row below is a test that shows it: the
# library's own header compiles with the include folders the library offers,
# and a higher layer's header is not found.
#   library | one of its own headers (none while it has none) | a header of a higher or unrelated layer
set(tessory_layer_rows
  "TessoryPlatform|TessoryPlatform/json/CanonicalJson.hpp|TessoryFoundation/records/DomainID.hpp"
  "TessoryFoundation|TessoryFoundation/records/DomainID.hpp|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
  "TessorySharingWire|TessorySharingWire/wire/SharingWire.hpp|TessoryFoundation/records/DomainID.hpp"
  "TessorySharing|TessorySharing/primitives/Hpke.hpp|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
  "TessoryUserAccounts|TessoryUserAccounts/input/AccountInput.hpp|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
  "TessoryAppBoundary|TessoryAppBoundary/surface/SurfaceStage.hpp|TessoryFoundation/records/DomainID.hpp"
  "TessoryProductModel|TessoryProductModel/strings/ProductStrings.hpp|TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
  "TessoryAppStorageRuntime|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryCodexIntegration|TessoryCodexIntegration/versions/CodexSemanticVersion.hpp|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
  "TessoryUserAccountStorage|TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
  "TessoryUserAccountHTTP|TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
  "CollaborationCore|CollaborationCore/integrations/LocalIntegrationSnapshot.hpp|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
  "CollaborationRuntime|CollaborationRuntime/completion/SubagentCompletionStates.hpp|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
  "CollaborationBinding|CollaborationBinding/ceremony/ChatGPTAccountBindingCeremonyRuntime.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "CollaborationHostCompanion|CollaborationHostCompanion/bundle/HostCompanionResources.hpp|CollaborationCore/manifest/CollaborationManifest.hpp"
  "CollaborationBridge|CollaborationBridge/bridge/CollaborationBridgeEngine.hpp|CollaborationHostCompanion/bundle/HostCompanionResources.hpp"
  "CollaborationHostIntegration|CollaborationHostIntegration/plans/HostReceipts.hpp|CollaborationBridge/bridge/CollaborationBridgeEngine.hpp"
  "CollaborationControlCenter|CollaborationControlCenter/console/CollaborationConsoleProjection.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "CollaborationProjectKit|CollaborationProjectKit/resources/CollaborationProjectKitResources.hpp|TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
  "TessoryDevelopmentHandoff|TessoryDevelopmentHandoff/handoff/DEV2CurrentAccessHandoff.hpp|CodexAccounts/host/CodexCommandLineHost.hpp"
  "TessoryCodexAccounts||Surface/model/PreviewSurfaceModel.hpp"
  "TessoryAccountController|AccountController/state/ZudoRerazSurfaceState.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryUserAccountController|UserAccounts/controller/UserAccountController.hpp|TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
  "TessoryUserAccountViews|UserAccountViews/model/UserAccountPageModel.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryNativeModules|NativeModules/common/WorkspaceNativeState.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryMusicPlayers|MusicPlayers/mpris/MprisProperties.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryNewsDigest|NewsDigest/controller/WorkspaceDailyNews.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryNotes|Notes/records/WorkspaceNotesRecords.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryClipboardHistory|ClipboardHistory/authority/ClipboardCaptureAuthority.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryWorkspace|Workspace/arrangement/WorkspaceModuleArrangement.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryDashboard|Dashboard/cards/WorkspaceCardActions.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryFileTray|FileTray/item/SurfaceTrayItem.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryAIOffers|AIOffers/catalog/PublishedOfferCatalog.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryPluginMarketplace|PluginMarketplace/catalog/OfficialPluginCatalog.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryPromotions|Promotions/catalog/WorkspaceAdvertisementCatalog.hpp|Surface/model/PreviewSurfaceModel.hpp"
  "TessoryUpdates|Updates/state/ProductUpdateState.hpp|Surface/model/PreviewSurfaceModel.hpp")
set(tessory_layer_work "${CMAKE_BINARY_DIR}/layer-probes")
file(MAKE_DIRECTORY "${tessory_layer_work}")
foreach(row IN LISTS tessory_layer_rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 library)
  list(GET fields -2 own)
  list(GET fields -1 higher)
  if(own STREQUAL library)
    set(own "")
  endif()
  if(NOT TARGET ${library})
    continue()
  endif()
  set(includes "$<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>")
  set(expectations refused)
  if(own)
    list(PREPEND expectations compiles)
  endif()
  foreach(expect IN LISTS expectations)
    set(header "${own}")
    if(expect STREQUAL "refused")
      set(header "${higher}")
    endif()
    add_test(NAME "Layers.${library}.${expect}"
             COMMAND "${CMAKE_COMMAND}" "-DCOMPILER=${CMAKE_CXX_COMPILER}" "-DINCLUDES=${includes}"
                     "-DHEADER=${header}" "-DEXPECT=${expect}" "-DWORK=${tessory_layer_work}"
                     -P "${CMAKE_SOURCE_DIR}/cmake/TessoryLayerProbe.cmake")
    set_tests_properties("Layers.${library}.${expect}" PROPERTIES LABELS layers)
  endforeach()
endforeach()

# A relative include ("../...") is resolved from the including file, not
# through the include folders above: it must not leave its own library. The
# scan runs over the tree, and over a fixture that climbs, which it must refuse.
add_test(NAME "Layers.relativeIncludes.tree"
         COMMAND "${CMAKE_COMMAND}" "-DROOTS=${CMAKE_SOURCE_DIR}/Sources;${CMAKE_SOURCE_DIR}/App/Sources"
                 -P "${CMAKE_SOURCE_DIR}/cmake/TessoryRelativeIncludeProbe.cmake")
set(tessory_climbing_fixture "${tessory_layer_work}/climbing")
file(WRITE "${tessory_climbing_fixture}/Lower/inner/Within.hpp" "#include \"../Own.hpp\"\n")
file(WRITE "${tessory_climbing_fixture}/Lower/Own.hpp" "#pragma once\n")
file(WRITE "${tessory_climbing_fixture}/Lower/Climbs.cpp" "#include \"../Higher/Model.hpp\"\n")
file(WRITE "${tessory_climbing_fixture}/Higher/Model.hpp" "#pragma once\n")
add_test(NAME "Layers.relativeIncludes.refusesAClimb"
         COMMAND "${CMAKE_COMMAND}" "-DROOTS=${tessory_climbing_fixture}"
                 -P "${CMAKE_SOURCE_DIR}/cmake/TessoryRelativeIncludeProbe.cmake")
set_tests_properties("Layers.relativeIncludes.tree" PROPERTIES LABELS layers)
# Refused for the include that climbs, and for it alone.
set_tests_properties("Layers.relativeIncludes.refusesAClimb" PROPERTIES LABELS layers
                     PASS_REGULAR_EXPRESSION "Climbs.cpp: \"../Higher/Model.hpp\" leaves Lower"
                     FAIL_REGULAR_EXPRESSION "Within.hpp")
