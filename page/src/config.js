// Settings of this build, taken from the build profile.
export const AUTH_URL = __VL_AUTH_URL__;
export const AUTH_ANON_KEY = __VL_AUTH_ANON_KEY__;
export const API_BASE = __VL_API_BASE__;
export const SUITE_DOMAIN = __VL_SUITE_DOMAIN__;
export const PARTNER_HOST = __VL_PARTNER_HOST__;
export const STORE_HOST = __VL_STORE_HOST__;
export const PARTNER_HANDOFF_URL = __VL_PARTNER_HANDOFF_URL__;
