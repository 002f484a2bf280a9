#!/usr/bin/env python3
"""A TCP proxy for a network of some distance: every chunk reaches the other side DELAY_MS after it
left, in the order it left, however many are on their way (a link of 2 * DELAY_MS round trip and no
bandwidth limit). The kernel's netem does this where it is built in; this machine's kernel may lack it.

delay_proxy.py DELAY_MS LISTEN_PORT TARGET_PORT   (both on 127.0.0.1; runs until killed)"""
import asyncio
import sys
import time

DELAY = float(sys.argv[1]) / 1000
LISTEN, TARGET = int(sys.argv[2]), int(sys.argv[3])


async def carry(reader, writer):
    on_the_way = asyncio.Queue()

    async def deliver():
        while True:
            left, data = await on_the_way.get()
            if data is None:
                writer.close()
                return
            wait = left + DELAY - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()

    delivering = asyncio.create_task(deliver())
    while True:
        data = await reader.read(65536)
        on_the_way.put_nowait((time.monotonic(), data or None))
        if not data:
            break
    await delivering


async def connected(client_reader, client_writer):
    server_reader, server_writer = await asyncio.open_connection('127.0.0.1', TARGET)
    await asyncio.gather(carry(client_reader, server_writer), carry(server_reader, client_writer),
                         return_exceptions=True)


async def main():
    server = await asyncio.start_server(connected, '127.0.0.1', LISTEN)
    async with server:
        await server.serve_forever()


asyncio.run(main())
