/* A host built against the installed library (pkg-config --cflags --libs kvslabelscale): it
 * links the exports by name and runs the PLU round trip over UDP and TCP against the simulated
 * scale named by KVS_SIM_PLU1. */
#include <stdlib.h>

#include "host_round_trip.h"

int main(void) {
  const char* host = getenv("KVS_SIM_PLU1");
  if (!host) {
    fprintf(stderr, "KVS_SIM_PLU1 is not set: run under kvslabelscale_sim_server\n");
    return 2;
  }
  const KvsHostApi api = {kvscaleConnect, kvscaleDisConnect, kvscaleClearPLUData,
                          kvscaleDownLoadPLU, kvscaleUploadPluData};
  if (KvsHostRoundTrip(&api, host, 0) != 0 || KvsHostRoundTrip(&api, host, 1) != 0) return 1;
  printf("installed library: PLU round trip over UDP and TCP\n");
  return 0;
}
