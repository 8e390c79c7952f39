// Reading and changing the platform connections: status reads, connecting in the default
// browser with a bounded wait for the service to report the connection, disconnecting, choosing
// a Facebook or Instagram target, the X Premium confirmation, the YouTube channel's schedule
// and the TikTok creator info of the active account.
import { errorText } from "../common/format";
import { isPlainObject } from "../common/storage";
import { isolatedName } from "../common/textParts";
import { invoke, openUrl } from "../host";
import {
  hasPublishScope,
  tikTokAccounts,
  xAccounts,
  youTubeChannels,
  type ConnectionState,
  type SocialConnection,
  type TikTokConnection,
  type YouTubeConnection,
} from "./connections";
import { creatorFields } from "./publishItem";
import {
  PLATFORM_LABELS,
  SOCIAL_PLATFORMS,
  type Platform,
  type SocialPlatform,
  type TikTokCreatorInfo,
  type YouTubeScheduleRead,
} from "./types";
import type { UploadStore } from "./uploadStore";

export const AWAIT_INTERVAL_MS = 2000;
export const AWAIT_READS = 60;

const asObject = <T>(value: unknown): T => (isPlainObject(value) ? value : {}) as T;

/** An active account that is missing or no longer offered becomes the first offered one. */
function fixedActive(connections: ConnectionState, platform: Platform, offered: string[]): ConnectionState {
  const current = connections.active[platform];
  if (current && offered.includes(current)) return connections;
  const active = { ...connections.active };
  if (offered[0]) active[platform] = offered[0];
  else delete active[platform];
  return { ...connections, active };
}

function offeredAccounts(connections: ConnectionState, platform: Platform): string[] {
  switch (platform) {
    case "youtube":
      return youTubeChannels(connections.youtube).map((channel) => channel.channel_id);
    case "tiktok":
      return tikTokAccounts(connections.tiktok).map((account) => account.account_id);
    case "x":
      return xAccounts(connections.social.x).map((account) => account.account_id);
    default:
      return (connections.social[platform]?.targets ?? []).map((target) => target.id);
  }
}

export class ConnectionActions {
  private generations: Partial<Record<string, number>> = {};
  private socialAwaited = new Set<SocialPlatform>();
  private creatorKey = "";

  constructor(
    private readonly store: UploadStore,
    private readonly uploadPageShown: () => boolean,
  ) {
    store.onYouTubeFailure = () => void this.refreshYouTubeConnection();
  }

  private setStatus(platform: Platform, status: unknown): void {
    this.store.setConnections((connections) => {
      const next =
        platform === "youtube"
          ? { ...connections, youtube: asObject<YouTubeConnection>(status) }
          : platform === "tiktok"
            ? { ...connections, tiktok: asObject<TikTokConnection>(status) }
            : { ...connections, social: { ...connections.social, [platform]: asObject<SocialConnection>(status) } };
      return fixedActive(next, platform, offeredAccounts(next, platform));
    });
  }

  private setCard(platform: Platform, busy: boolean): void {
    this.store.set({ cardBusy: { ...this.store.snapshot.cardBusy, [platform]: busy } });
  }

  private setAwaiting(platforms: Platform[], on: boolean): void {
    const awaiting = { ...this.store.snapshot.awaiting };
    for (const platform of platforms) awaiting[platform] = on;
    this.store.set({ awaiting });
  }

  setActive(platform: Platform, accountId: string): void {
    this.store.setConnections((connections) => ({ ...connections, active: { ...connections.active, [platform]: accountId } }));
  }

  // --- YouTube -------------------------------------------------------------------------------

  async refreshYouTubeConnection(): Promise<void> {
    try {
      const status = await invoke("get_youtube_connection_status");
      this.store.set({ youtubeError: null });
      this.setStatus("youtube", status);
      const snapshot = this.store.snapshot;
      if (snapshot.connections.youtube?.connected) {
        if (!snapshot.scheduleRead || this.uploadPageShown()) await this.readYouTubeSchedule();
      } else {
        this.store.set({ scheduleRead: null });
      }
    } catch (failure) {
      this.store.set({ youtubeError: `Status koneksi YouTube belum tersedia: ${errorText(failure)}` });
    }
  }

  async readYouTubeSchedule(channel?: string): Promise<void> {
    const connections = this.store.snapshot.connections;
    const channelId = channel || connections.active.youtube || connections.youtube?.channel_id || "";
    if (!channelId) return;
    this.store.set({ scheduleReading: true });
    try {
      const read = asObject<YouTubeScheduleRead>(await invoke("get_youtube_schedule", { channelId }));
      this.store.scheduleReadArrived(channelId, read);
    } catch (failure) {
      this.store.set({ scheduleRead: null, scheduleReading: false, scheduleError: errorText(failure) });
    }
  }

  async connectYouTube(): Promise<void> {
    await this.connect("youtube", "Hubungkan YouTube gagal: ", async () => {
      const answer = asObject<{ auth_url?: string }>(await invoke("begin_youtube_login"));
      await openUrl(String(answer.auth_url ?? ""));
      this.store.ui.showNotice("Izin YouTube dibuka di browser. Pilih channel tujuan lalu kembali ke Tarvoni.");
      void this.awaitAccount("youtube");
    });
  }

  disconnectYouTube(channel?: string): void {
    const connections = this.store.snapshot.connections;
    const channelId = channel || connections.active.youtube || connections.youtube?.channel_id || "";
    this.store.ui.askConfirmation({
      title: "Putuskan izin Tarvoni dari channel YouTube terpilih?",
      body: "",
      confirmLabel: "Putuskan",
      onConfirm: () =>
        void this.connect("youtube", "Putuskan YouTube gagal: ", async () => {
          await invoke("disconnect_youtube", { channelId });
          this.stopAwaiting(["youtube"]);
          await this.refreshYouTubeConnection();
          this.store.ui.showNotice("Izin YouTube dicabut.");
        }),
    });
  }

  // --- TikTok --------------------------------------------------------------------------------

  async refreshTikTokConnection(): Promise<void> {
    this.setCard("tiktok", true);
    try {
      this.setStatus("tiktok", await invoke("get_tiktok_connection_status"));
    } catch (failure) {
      this.store.ui.showError(`Status TikTok gagal: ${errorText(failure)}`);
    } finally {
      this.setCard("tiktok", false);
    }
  }

  async connectTikTok(): Promise<void> {
    await this.connect("tiktok", "Login TikTok gagal: ", async () => {
      const answer = asObject<{ auth_url?: string }>(await invoke("begin_tiktok_login"));
      await openUrl(String(answer.auth_url ?? ""));
      this.store.ui.showNotice("Login TikTok dibuka di browser. Selesaikan pemberian izin lalu kembali ke Tarvoni.");
      void this.awaitAccount("tiktok");
    });
  }

  disconnectTikTok(account?: string): void {
    const connections = this.store.snapshot.connections;
    const accountId = account || connections.active.tiktok || connections.tiktok?.account_id || "";
    this.store.ui.askConfirmation({
      title: "Putuskan koneksi akun TikTok terpilih dari Tarvoni?",
      body: "",
      confirmLabel: "Putuskan",
      onConfirm: () =>
        void this.connect("tiktok", "Putus koneksi TikTok gagal: ", async () => {
          await invoke("disconnect_tiktok", { accountId });
          this.stopAwaiting(["tiktok"]);
          await this.refreshTikTokConnection();
          this.store.ui.showNotice("Koneksi TikTok diputuskan.");
        }),
    });
  }

  /** Reads the creator info of the active TikTok account when it (or its permission) changed. */
  async syncCreatorInfo(): Promise<void> {
    const connections = this.store.snapshot.connections;
    const accountId = connections.active.tiktok || connections.tiktok?.account_id || "";
    const account = tikTokAccounts(connections.tiktok).find((entry) => entry.account_id === accountId);
    const permitted = !!account && hasPublishScope(account.scope);
    const key = `${accountId}|${permitted}|${connections.tiktok ? JSON.stringify(connections.tiktok) : ""}`;
    if (key === this.creatorKey) return;
    this.creatorKey = key;
    if (!permitted || !connections.signedIn) return;
    try {
      const info = asObject<TikTokCreatorInfo>(await invoke("get_tiktok_creator_info", { accountId }));
      this.store.setItems((items) =>
        items.map((item) =>
          item.platform === "tiktok" && (!item.accountId || item.accountId === accountId)
            ? { ...item, ...creatorFields(item, info) }
            : item,
        ),
      );
    } catch {
      // Read again when the account or its status changes.
    }
  }

  // --- Instagram, Facebook, X ----------------------------------------------------------------

  async refreshSocialConnections(): Promise<void> {
    await Promise.all(
      SOCIAL_PLATFORMS.map(async (platform) => {
        try {
          this.setStatus(platform, await invoke("get_social_connection_status", { platform }));
        } catch {
          // A platform whose read fails keeps its previous state.
        }
      }),
    );
  }

  async connectSocial(platform: SocialPlatform): Promise<void> {
    const social = this.store.snapshot.connections.social;
    const provider = platform === "instagram" ? social.instagram?.connect_provider || null : null;
    const name = platform === "x" ? "X" : provider === "instagram" ? "Instagram" : "Meta";
    await this.connect(platform, `Hubungkan ${PLATFORM_LABELS[platform]} gagal: `, async () => {
      const answer = asObject<{ auth_url?: string }>(await invoke("begin_social_login", provider ? { platform, provider } : { platform }));
      await openUrl(String(answer.auth_url ?? ""));
      this.store.ui.showNotice(`Izin ${name} dibuka di browser. Selesaikan izin lalu kembali ke Tarvoni.`);
      const awaited: SocialPlatform[] = platform === "x" ? ["x"] : provider === "instagram" ? ["instagram"] : ["facebook", "instagram"];
      void this.awaitSocial(awaited);
    });
  }

  disconnectSocial(platform: SocialPlatform): void {
    const { social, active } = this.store.snapshot.connections;
    const status = social[platform];
    const target = platform === "x" ? null : (status?.targets ?? []).find((entry) => entry.id === active[platform]);
    const name = platform === "x" ? "X" : platform === "instagram" && target?.via === "instagram" ? "Instagram" : "Facebook dan Instagram";
    const accountId = platform === "x" ? active.x || status?.account_id || "" : target?.connection_id || "";
    if (!accountId) {
      this.store.ui.showError(`Pilih akun ${name} yang akan diputuskan.`);
      return;
    }
    this.store.ui.askConfirmation({
      title: `Putuskan koneksi ${name} dari Tarvoni?`,
      body: "",
      confirmLabel: "Putuskan",
      onConfirm: () =>
        void this.connect(platform, `Putus koneksi ${name} gagal: `, async () => {
          await invoke("disconnect_social", target?.via ? { platform, accountId, via: target.via } : { platform, accountId });
          this.stopAwaiting([...SOCIAL_PLATFORMS]);
          await this.refreshSocialConnections();
          this.store.ui.showNotice(`Koneksi ${name} diputuskan.`);
        }),
    });
  }

  async selectSocialTarget(platform: SocialPlatform, targetId: string): Promise<void> {
    const label = PLATFORM_LABELS[platform];
    await this.connect(platform, `Tujuan ${label} gagal disimpan: `, async () => {
      const status = await invoke("select_social_target", { platform, targetId });
      this.setStatus(platform, status);
      this.setActive(platform, targetId);
      this.store.ui.showNotice(`Tujuan ${label} disimpan.`);
    });
  }

  async confirmXPremium(): Promise<void> {
    const { active, social } = this.store.snapshot.connections;
    const accountId = active.x || social.x?.account_id || "";
    await this.connect("x", "Konfirmasi akun X gagal: ", async () => {
      const status = asObject<SocialConnection>(await invoke("confirm_x_premium", { accountId }));
      // The answer may carry only the confirmation; keep what the last read knew.
      this.setStatus("x", {
        ...(social.x ?? {}),
        ...status,
        accounts: (social.x?.accounts ?? []).map((entry) =>
          entry.account_id === accountId ? { ...entry, premium_confirmed: status.premium_confirmed ?? true } : entry,
        ),
      });
      this.store.ui.showNotice("Kebijakan akun X Premium/verified dikonfirmasi.");
    });
  }

  // --- all together --------------------------------------------------------------------------

  /** Every status at once (page changes while signed in, and signing in). */
  async refreshAll(): Promise<void> {
    if (!this.store.snapshot.connections.signedIn) {
      this.store.setConnections((connections) => ({ ...connections, tiktok: null }));
      this.stopAwaiting(["tiktok"]);
      return;
    }
    await Promise.all([this.refreshTikTokConnection(), this.refreshSocialConnections(), this.refreshYouTubeConnection()]);
  }

  // --- shared --------------------------------------------------------------------------------

  /** A connect, disconnect, target or confirmation: error line cleared, card busy meanwhile. */
  private async connect(platform: Platform, failurePrefix: string, work: () => Promise<void>): Promise<void> {
    this.store.ui.showError(null);
    this.setCard(platform, true);
    try {
      await work();
    } catch (failure) {
      this.store.ui.showError(`${failurePrefix}${errorText(failure)}`);
    } finally {
      this.setCard(platform, false);
    }
  }

  stopAwaiting(platforms: Platform[]): void {
    for (const platform of platforms) this.generations[platform] = (this.generations[platform] ?? 0) + 1;
    if (platforms.some(isSocial)) {
      this.socialAwaited.clear();
      this.generations.social = (this.generations.social ?? 0) + 1;
    }
    this.setAwaiting(platforms, false);
  }

  private async awaitAccount(platform: "youtube" | "tiktok"): Promise<void> {
    const generation = (this.generations[platform] = (this.generations[platform] ?? 0) + 1);
    this.setAwaiting([platform], true);
    const live = () => this.generations[platform] === generation;
    for (let read = 1; read <= AWAIT_READS && live(); read += 1) {
      try {
        const status = await invoke(platform === "youtube" ? "get_youtube_connection_status" : "get_tiktok_connection_status");
        if (!live()) return;
        this.setStatus(platform, status);
        const answer = asObject<YouTubeConnection & TikTokConnection>(status);
        if (answer.connected) {
          this.setAwaiting([platform], false);
          const name = platform === "youtube" ? answer.channel_title : answer.display_name;
          this.store.ui.showNotice(
            `${platform === "youtube" ? "YouTube" : "TikTok"} terhubung${name ? ` sebagai ${isolatedName(name)}` : ""}.`,
          );
          if (platform === "youtube") void this.readYouTubeSchedule();
          return;
        }
        if (read === AWAIT_READS) {
          this.store.ui.showNotice(
            platform === "youtube"
              ? "Izin YouTube belum selesai. Tekan Hubungkan YouTube untuk mencoba lagi."
              : "Login TikTok belum selesai. Tekan Hubungkan TikTok untuk mencoba lagi.",
          );
        }
      } catch {
        // A failed read is ignored; the 60th ends the wait silently.
      }
      if (read < AWAIT_READS) await delay(AWAIT_INTERVAL_MS);
    }
    if (live()) this.setAwaiting([platform], false);
  }

  private async awaitSocial(platforms: SocialPlatform[]): Promise<void> {
    for (const platform of platforms) this.socialAwaited.add(platform);
    this.setAwaiting(platforms, true);
    const generation = (this.generations.social = (this.generations.social ?? 0) + 1);
    const live = () => this.generations.social === generation;
    for (let round = 1; round <= AWAIT_READS && live() && this.socialAwaited.size > 0; round += 1) {
      await Promise.all(
        [...this.socialAwaited].map(async (platform) => {
          try {
            const status = asObject<SocialConnection>(await invoke("get_social_connection_status", { platform }));
            if (!live()) return;
            this.setStatus(platform, status);
            if (status.connected && this.socialAwaited.delete(platform)) {
              this.setAwaiting([platform], false);
              this.store.ui.showNotice(
                `${PLATFORM_LABELS[platform]} terhubung${status.display_name ? ` sebagai ${status.display_name}` : ""}.`,
              );
            }
          } catch {
            // Silent inside the wait.
          }
        }),
      );
      if (round < AWAIT_READS && this.socialAwaited.size > 0) await delay(AWAIT_INTERVAL_MS);
    }
    if (live()) {
      this.setAwaiting([...this.socialAwaited], false);
      this.socialAwaited.clear();
    }
  }
}

function isSocial(platform: Platform): platform is SocialPlatform {
  return (SOCIAL_PLATFORMS as readonly string[]).includes(platform);
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => window.setTimeout(resolve, ms));
}
