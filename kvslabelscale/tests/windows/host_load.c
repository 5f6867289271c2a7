/* A Windows host in C, as the scale makers' own programs are: it loads kvslabelscale.dll with
 * LoadLibrary, finds all 70 exports by their plain names, checks that each export it calls
 * takes its own arguments off the stack (__stdcall: a caller that trusts the convention would
 * otherwise run on a shifted stack), and runs the PLU round trip over UDP and TCP against the
 * simulated scale named by KVS_SIM_PLU1. Built for 64-bit Windows (one calling convention, no
 * decorated names) it checks the names and runs the round trips only. */
#include <windows.h>

#include <stdlib.h>

#include "host_round_trip.h"

static const struct {
  const char* name;
  int argBytes;
} kExports[] = {
    {"kvscaleLoadIniFile", 4},
    {"kvscaleConnect", 12},
    {"kvscaleDisConnect", 4},
    {"kvscaleGetScaleType", 12},
    {"kvscaleSetTransBreak", 4},
    {"kvscaleDownLoadData", 12},
    {"kvscaleUploadData", 16},
    {"kvscaleClearPLUData", 4},
    {"kvscaleDownLoadPLU", 12},
    {"kvscaleUpDatePrice", 8},
    {"kvscaleUploadPluData", 8},
    {"kvscaleDownLoadNutritionTable", 8},
    {"kvscaleDownLoadPluNutrition", 8},
    {"kvscaleClearPluNutritionData", 4},
    {"kvscaleDownLoadMessage", 20},
    {"kvscaleUploadMessage", 8},
    {"kvscaleClearMessage", 0},
    {"kvscaleDownLoadMessage_NewSDCard", 16},
    {"kvscaleUploadMessage_NewSDCard", 8},
    {"kvscaleDownLoadAdHead", 12},
    {"kvscaleDownLoadAdTail", 12},
    {"kvscaleUploadDataAdHead", 8},
    {"kvscaleUploadDataAdTail", 8},
    {"kvscaleDownLoadHotkey", 12},
    {"kvscaleUploadCustomHotkey", 8},
    {"kvscaleUploadSaleData", 12},
    {"kvscaleDownLoadDisCountSchedule", 8},
    {"kvscaleUpLoadDisCountSchedule", 8},
    {"kvscaleDownLoadWeightUnit", 8},
    {"kvscaleDownLoadDepartment", 12},
    {"kvscaleUpLoadDepartment", 12},
    {"kvscaleDownloadExchangeRate", 12},
    {"kvscaleDownLoadVenderPassWord", 8},
    {"kvscaleDownLoadPackTypeFunSet", 8},
    {"kvscaleUpLoadPackTypeFunSet", 8},
    {"kvscaleGetPluWeight", 8},
    {"kvscaleStartGetWeightbyNet", 4},
    {"kvscaleStopGetWeightbyNet", 0},
    {"kvscaleDownLoadCustomBar", 8},
    {"kvscaleGenCustomBarBin", 12},
    {"kvscaleDownloadLabelFile", 16},
    {"kvscaleUpgradeFirmware", 20},
    {"kvscaleUpgradeFirmwareNotLimit", 20},
    {"kvscaleCheckFirmwareVer", 8},
    {"kvscaleLoadHZCode", 4},
    {"kvscaleCreateFontLib", 8},
    {"kvscaleGetFontCharset", 8},
    {"kvscaleCreateCustomFont", 8},
    {"kvscaleDownloadCustomFontFile", 8},
    {"kvscaleDownLoadIM", 12},
    {"kvscaleCreateRarewords", 4},
    {"kvscaleDownLoadRarewords", 8},
    {"kvscaleDownLoadAIAddInfo", 16},
    {"kvscaleUploadAIAddInfo", 8},
    {"kvscaleDeleteAddInfo", 8},
    {"kvscaleClearAllAddInfo", 4},
    {"kvscaleDownLoadAIPLUOther", 8},
    {"kvscaleDownLoadAITraceCode", 8},
    {"kvscaleDownLoadZPPLUExtInfo", 12},
    {"kvscaleUpLoadZPPLUExtInfo", 8},
    {"kvscaleClearZPPLUExtInfo", 4},
    {"kvscaleDownLoadDORNAKPLUAddinfo", 12},
    {"kvscaleUploadDORNAKPLUAddinfo", 8},
    {"kvscaleClearDORNAKPLUAddinfo", 4},
    {"kvscaleDownLoad_ZEVOPLUaddInfo", 12},
    {"kvscaleUpload_ZEVOPLUaddInfo", 8},
    {"kvscaleDownLoadTraceCode", 16},
    {"kvscaleDownLoadDevice", 8},
    {"kvscaleUpload_PrnInfo", 8},
    {"kvscaleDownLoadProductKeySN", 8},
};

#if defined(__i386__)
/* Calls fn with n 32-bit arguments pushed right to left, as a __stdcall caller does, and
 * returns in *left the bytes the callee left on the stack: 0 for __stdcall, 4 n for a callee
 * that leaves them to the caller. */
static int32_t CallCounted(FARPROC fn, const uint32_t* args, uint32_t n, int32_t* left) {
  int32_t result;
  uint32_t rest;
  __asm__ volatile(
      "movl %%esp, %%edi\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "pushl -4(%%esi,%%ecx,4)\n\t"
      "decl %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *%%ebx\n\t"
      "movl %%edi, %%ecx\n\t"
      "subl %%esp, %%ecx\n\t"
      "movl %%edi, %%esp\n\t"
      : "=a"(result), "=c"(rest)
      : "b"(fn), "S"(args), "c"(n)
      : "edx", "edi", "memory", "cc");
  *left = (int32_t)rest;
  return result;
}

#endif

static FARPROC Find(HMODULE dll, const char* name) {
  for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i)
    if (strcmp(kExports[i].name, name) == 0) return GetProcAddress(dll, name);
  return NULL;
}

#if defined(__i386__)
static int ArgBytes(const char* name) {
  for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i)
    if (strcmp(kExports[i].name, name) == 0) return kExports[i].argBytes;
  return -1;
}

/* Calls an export through CallCounted; 1 when it left its arguments behind or answered other
 * than `expected`. */
static int Counted(HMODULE dll, const char* name, const uint32_t* args, int32_t expected) {
  const int bytes = ArgBytes(name);
  int32_t left = -1;
  const int32_t r = CallCounted(Find(dll, name), args, (uint32_t)bytes / 4, &left);
  if (left != 0) {
    fprintf(stderr, "%s left %d bytes on the stack: not __stdcall\n", name, (int)left);
    return 1;
  }
  if (r != expected) {
    fprintf(stderr, "%s returned %d, expected %d\n", name, (int)r, (int)expected);
    return 1;
  }
  return 0;
}

#endif

int main(void) {
  const char* host = getenv("KVS_SIM_PLU1");
  if (!host) {
    fprintf(stderr, "KVS_SIM_PLU1 is not set: run under kvslabelscale_sim_server\n");
    return 2;
  }
  HMODULE dll = LoadLibraryW(L"kvslabelscale.dll");
  if (!dll) {
    fprintf(stderr, "LoadLibrary(kvslabelscale.dll) failed: %lu\n", GetLastError());
    return 1;
  }
  int failed = 0;
  for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
    char decorated[96];
    if (!GetProcAddress(dll, kExports[i].name)) {
      fprintf(stderr, "%s is not exported\n", kExports[i].name);
      failed = 1;
    }
    snprintf(decorated, sizeof decorated, "%s@%d", kExports[i].name, kExports[i].argBytes);
    if (GetProcAddress(dll, decorated)) {
      fprintf(stderr, "%s is exported decorated\n", decorated);
      failed = 1;
    }
  }
  if (failed) return 1;

#if defined(__i386__)
  /* Exports of every argument count the round trip does not use, called before any link:
   * each refuses (-1) without touching its arguments. */
  {
    const uint32_t none[4] = {0, 0, 0, 0};
    uint8_t type[64];
    const uint32_t typeArgs[3] = {0, (uint32_t)(uintptr_t)type, sizeof type};
    failed |= Counted(dll, "kvscaleGetScaleType", typeArgs, -1);
    failed |= Counted(dll, "kvscaleSetTransBreak", none, -1);
    failed |= Counted(dll, "kvscaleDownLoadData", none, -1);
    failed |= Counted(dll, "kvscaleUploadData", none, -1);
    failed |= Counted(dll, "kvscaleClearPLUData", none, -1);
    /* Many calls in a row: a wrong convention would move the stack further each time. */
    for (int i = 0; i < 1000 && !failed; ++i) failed |= Counted(dll, "kvscaleDisConnect", none, -1);
  }
  if (failed) return 1;
#endif

  const KvsHostApi api = {
      (int32_t(KVS_STDCALL*)(const char*, int32_t, int32_t*))(void (*)(void))Find(dll, "kvscaleConnect"),
      (int32_t(KVS_STDCALL*)(int32_t))(void (*)(void))Find(dll, "kvscaleDisConnect"),
      (int32_t(KVS_STDCALL*)(int32_t))(void (*)(void))Find(dll, "kvscaleClearPLUData"),
      (int32_t(KVS_STDCALL*)(int32_t, const char*, int32_t))(void (*)(void))Find(dll, "kvscaleDownLoadPLU"),
      (int32_t(KVS_STDCALL*)(int32_t, TDataCallBackProc))(void (*)(void))Find(dll, "kvscaleUploadPluData"),
  };
  for (int round = 0; round < 3; ++round) {
    if (KvsHostRoundTrip(&api, host, 0) != 0 || KvsHostRoundTrip(&api, host, 1) != 0) return 1;
  }
#if defined(__i386__)
  /* And the connect itself, counted: a link over TCP to the simulated scale. */
  {
    int32_t connected = 0;
    const uint32_t args[3] = {(uint32_t)(uintptr_t)host, 1, (uint32_t)(uintptr_t)&connected};
    const uint32_t zero[1] = {0};
    if (Counted(dll, "kvscaleConnect", args, 0) || connected != 1) return 1;
    if (Counted(dll, "kvscaleDisConnect", zero, 0)) return 1;
  }
#endif
  FreeLibrary(dll);
  printf("kvslabelscale.dll: 70 exports by plain name, PLU round trip over UDP and TCP\n");
  return 0;
}
