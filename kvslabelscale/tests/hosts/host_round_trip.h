/* What the C hosts do against a simulated scale: connect over UDP or TCP, clear the PLU table,
 * send one PLU, read the table back and find it, disconnect. The exports come as pointers so
 * that a host that links the library and one that loads it at run time share the steps. */
#ifndef KVS_HOST_ROUND_TRIP_H
#define KVS_HOST_ROUND_TRIP_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kvslabelscale.h"

typedef struct {
  int32_t(KVS_STDCALL* Connect)(const char*, int32_t, int32_t*);
  int32_t(KVS_STDCALL* DisConnect)(int32_t);
  int32_t(KVS_STDCALL* ClearPLUData)(int32_t);
  int32_t(KVS_STDCALL* DownLoadPLU)(int32_t, const char*, int32_t);
  int32_t(KVS_STDCALL* UploadPluData)(int32_t, TDataCallBackProc);
} KvsHostApi;

static int g_kvsHostFound;

static void KVS_STDCALL KvsHostOnPlu(const char* text, int32_t index, int32_t total) {
  (void)index;
  (void)total;
  if (text && strstr(text, "\"APPLE\"") && strstr(text, "4711") && strstr(text, "1250"))
    ++g_kvsHostFound;
}

/* 0 when every step did what it should; the failing step is reported on stderr. */
static int KvsHostRoundTrip(const KvsHostApi* api, const char* host, int32_t mode) {
  const char* via = mode == 0 ? "UDP" : "TCP";
  int32_t connected = 0;
  int32_t r = api->Connect(host, mode, &connected);
  if (r != 0 || connected != 1) {
    fprintf(stderr, "%s: connect to %s gave %d (connected %d)\n", via, host, (int)r,
            (int)connected);
    return 1;
  }
  if ((r = api->ClearPLUData(0)) != 0) {
    fprintf(stderr, "%s: clearing the PLU table gave %d\n", via, (int)r);
    return 1;
  }
  r = api->DownLoadPLU(0, "[{\"PluName\":\"APPLE\",\"LFCode\":4711,\"UnitPrice\":1250}]", 0);
  if (r != 0) {
    fprintf(stderr, "%s: sending the PLU gave %d\n", via, (int)r);
    return 1;
  }
  g_kvsHostFound = 0;
  r = api->UploadPluData(0, KvsHostOnPlu);
  if (r < 0 || g_kvsHostFound != 1) {
    fprintf(stderr, "%s: reading the PLU back gave %d, found %d\n", via, (int)r, g_kvsHostFound);
    return 1;
  }
  if ((r = api->DisConnect(0)) != 0) {
    fprintf(stderr, "%s: disconnect gave %d\n", via, (int)r);
    return 1;
  }
  return 0;
}

#endif
