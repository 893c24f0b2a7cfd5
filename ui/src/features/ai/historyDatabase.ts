import type { StoredConversation } from '../../types/aiConversation';
import type { ConversationStore } from './conversationHistory';

// Local storage holds about 5 MB for the whole page; the history's worst case is far larger,
// so it lives in IndexedDB, one record per conversation.
const DATABASE = 'vantrel-ai-history';
const CONVERSATIONS = 'conversations';

const settled = <T>(request: IDBRequest<T>) =>
  new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

function finished(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    // A refused write aborts its transaction with the quota error.
    transaction.onabort = () => reject(transaction.error);
    transaction.onerror = () => reject(transaction.error);
  });
}

export async function openConversationDatabase(factory: IDBFactory = indexedDB): Promise<ConversationStore> {
  const opening = factory.open(DATABASE, 1);
  opening.onupgradeneeded = () => opening.result.createObjectStore(CONVERSATIONS, { keyPath: 'id' });
  const db = await settled(opening);
  const change = async (apply: (store: IDBObjectStore) => void) => {
    const transaction = db.transaction(CONVERSATIONS, 'readwrite');
    apply(transaction.objectStore(CONVERSATIONS));
    await finished(transaction);
  };
  return {
    readAll: () => settled(db.transaction(CONVERSATIONS, 'readonly').objectStore(CONVERSATIONS).getAll()),
    put: (conversation: StoredConversation) => change((store) => store.put(conversation)),
    remove: (id: string) => change((store) => store.delete(id)),
  };
}
