// Class, attribute, container and data-source names the browser and the store tool agree on.
#pragma once

namespace kto::names {

inline constexpr char16_t kContextNodeClass[] = u"CLASS-ContextNode";
inline constexpr char16_t kContextNodeId[] = u"ATTRIBUTE-contextNodeID";
inline constexpr char16_t kUid[] = u"ATTRIBUTE-uid";
inline constexpr char16_t kAppBrowserName[] = u"KTOAppBrowserName";
inline constexpr char16_t kWxAppBrowserName[] = u"WxAppBrowserName";
inline constexpr char16_t kServerBrowserName[] = u"KTOSrvBrowserName";
inline constexpr char16_t kWxServerName[] = u"WXServerName";
inline constexpr char16_t kFtaName[] = u"FTAName";
inline constexpr char16_t kServerNeighborhoods[] = u"ServerNeighborhoods";
inline constexpr char16_t kLocalHostCache[] = u"LHCDataSource";

} // namespace kto::names
