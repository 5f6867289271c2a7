/* kvslabelscale: the flat C interface of the label-scale communication library.
 * This is the only header a host program needs. */
#ifndef KVSLABELSCALE_H
#define KVSLABELSCALE_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define KVS_STDCALL __stdcall
#else
#define KVS_STDCALL
#endif

#if defined(_WIN32)
#define KVS_EXPORT __declspec(dllexport)
#else
#define KVS_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Exports are declared here by family as they are built. */

#ifdef __cplusplus
}
#endif

#endif /* KVSLABELSCALE_H */
